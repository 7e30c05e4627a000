#pragma once

#include <QDialog>
#include <QMessageBox>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

/// The alerts of the capture workflow, built from the texts their owner
/// gives. Each is window-modal, deletes itself when it closes and is opened
/// by its caller with open().
namespace CaptureAlerts {

/// An alert without buttons yet: the title in bold and the message below it
/// (the window's own title is not shown everywhere), window-modal, deleted when closed.
QMessageBox* alert(QMessageBox::Icon icon, const QString& title, const QString& message, QWidget* parent);

/// An alert with one button: "OK".
QMessageBox* notice(const QString& title, const QString& message, QWidget* parent);

/// A question with an acting button of `role` and "Cancel"; `acted` runs when
/// the operator presses the acting button. With `cancelIsDefault` Return cancels.
QMessageBox* confirmation(const QString& title, const QString& message, const QString& action,
    std::function<void()> acted, QWidget* parent, bool cancelIsDefault = false);

} // namespace CaptureAlerts

/// An alert with one text field: a title, a message, the field, an accepting
/// button and "Cancel". What the field may hold and when the button may be
/// pressed is its owner's: every edit is reported, and the owner answers with
/// setText (a filtered text) and setAcceptEnabled.
class TextPromptAlert final : public QDialog {
    Q_OBJECT
public:
    struct Texts {
        QString title;
        QString message;
        QString placeholder;
        QString acceptText;
    };

    explicit TextPromptAlert(const Texts& texts, QWidget* parent = nullptr);

    /// Shows `text` in the field, the caret kept where it was when only characters were dropped.
    void setText(const QString& text);
    void setAcceptEnabled(bool enabled);

signals:
    void edited(const QString& text);
    /// The accepting button was pressed; the alert then closes.
    void submitted();

private:
    QLabel* m_message;
    QLineEdit* m_field;
    QPushButton* m_accept;
    QPushButton* m_cancel;
};
