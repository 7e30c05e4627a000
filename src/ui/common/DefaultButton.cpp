#include "ui/common/DefaultButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

namespace {

bool isReturn(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

// Reads the keys that reach the screen itself: those its controls did not take.
class ReturnFilter final : public QObject {
public:
    ReturnFilter(QWidget& screen, std::function<void()> next)
        : QObject(&screen)
        , m_next(std::move(next))
    {
        screen.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (!isReturn(*key))
            return false;
        // A key held down takes one step, not one per repeat.
        if (!key->isAutoRepeat())
            m_next();
        key->accept();
        return true;
    }

private:
    std::function<void()> m_next;
};

class FirstFocus final : public QObject {
public:
    FirstFocus(QWidget& screen, QWidget& first)
        : QObject(&screen)
        , m_screen(&screen)
        , m_first(&first)
    {
        screen.installEventFilter(this);
        first.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_screen && event->type() == QEvent::Show) {
            // At once, so a window that opens finds its focus there; and again after the show,
            // for a stack that moves the focus onto the page it shows.
            place(true);
            QTimer::singleShot(0, this, [this] { place(true); });
        } else if (watched == m_first && event->type() == QEvent::EnabledChange) {
            QTimer::singleShot(0, this, [this] { place(false); });
        }
        return false;
    }

private:
    void place(bool shown)
    {
        if (!m_screen || !m_first || !m_screen->isVisible())
            return;
        QWidget* now = QApplication::focusWidget();
        const bool untouched = !now || now == m_screen || !m_screen->isAncestorOf(now);
        if (!shown && !untouched)
            return; // the operator took the keys elsewhere meanwhile
        // As if tabbed to: a grid shows the cell the keyboard is on.
        if (m_first->isVisible() && m_first->isEnabled())
            m_first->setFocus(Qt::TabFocusReason);
        else if (shown || !now)
            m_screen->setFocus(Qt::OtherFocusReason);
    }

    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_first;
};

} // namespace

namespace ui {

void onReturn(QWidget& screen, std::function<void()> next)
{
    new ReturnFilter(screen, std::move(next));
}

void setDefaultButton(QWidget& screen, QAbstractButton& button)
{
    if (auto* push = qobject_cast<QPushButton*>(&button))
        push->setDefault(true);
    onReturn(screen, [target = QPointer<QAbstractButton>(&button)] {
        if (target && target->isVisible() && target->isEnabled())
            target->click();
    });
}

void setFirstFocus(QWidget& screen, QWidget& first)
{
    new FirstFocus(screen, first);
}

} // namespace ui
