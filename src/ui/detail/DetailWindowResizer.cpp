/*
 * Adjusts or moves the top-level window around a given widget, reaching it through the widget
 * itself.
 */
#include "ui/detail/DetailWindowResizer.h"

#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace ui {

void adjustDetailWindowSoon(QWidget* content)
{
    // The zero delay gives the caller time to put the content into its window. With content as
    // context, the call is dropped if the widget is destroyed first.
    QTimer::singleShot(0, content, [content = QPointer(content)] {
        if (!content)
            return;
        QWidget* window = content->window();
        if (!window || window == content.data() || !window->isWindow())
            return;
        const Qt::WindowFlags flags = window->windowFlags();
        const Qt::WindowFlags wanted = flags | Qt::WindowTitleHint | Qt::WindowMaximizeButtonHint;
        if (wanted != flags) {
            // Changing window flags hides a window, so its visibility is noted beforehand and
            // restored afterwards.
            const bool visible = window->isVisible();
            window->setWindowFlags(wanted);
            if (visible)
                window->show();
        }
        if (auto* dialog = qobject_cast<QDialog*>(window))
            dialog->setSizeGripEnabled(true);
        window->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        window->activateWindow();
    });
}

void moveWindowByBackground(QWidget* widget)
{
    // The handle is null until the native window exists; then nothing moves.
    if (QWindow* handle = widget->window()->windowHandle())
        handle->startSystemMove();
}

} // namespace ui
