#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>
#include <initializer_list>

namespace ui {

struct AlertButton {
    QString text;
    QMessageBox::ButtonRole role;
    std::function<void()> action; // may be empty
};

/// Opens a window-modal alert over `parent` without blocking; each button
/// runs its action, then the alert closes and deletes itself. Message texts
/// are shown as plain text: they carry file names.
QMessageBox* openAlert(QWidget* parent, const QString& title, const QString& message,
    std::initializer_list<AlertButton> buttons, QMessageBox::Icon icon = QMessageBox::Warning);

} // namespace ui
