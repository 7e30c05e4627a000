/*
 * Builds a message box from a list of button descriptions and opens it without waiting, so the
 * caller's code continues before an answer.
 */
#include "ui/folders/Alerts.h"

#include <QAbstractButton>
#include <QPushButton>

namespace ui {

QMessageBox* openAlert(QWidget* parent, const QString& title, const QString& message,
    std::initializer_list<AlertButton> buttons, QMessageBox::Icon icon)
{
    auto* box = new QMessageBox(icon, title, message, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setObjectName(title);
    for (const AlertButton& button : buttons) {
        QPushButton* added = box->addButton(button.text, button.role);
        // Escape and the window's close control then press this button, so cancelling runs its
        // action if it has one.
        if (button.role == QMessageBox::RejectRole)
            box->setEscapeButton(added);
        if (button.action)
            QObject::connect(added, &QAbstractButton::clicked, box, button.action);
    }
    box->open();
    return box;
}

} // namespace ui
