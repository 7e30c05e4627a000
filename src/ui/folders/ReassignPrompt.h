#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

/// Asks for a new base code for a queued photo. "Reassign" is offered only
/// for a code that can be taken (trimmed; no line breaks); it hands the
/// trimmed code on and closes.
class ReassignPrompt final : public QDialog {
    Q_OBJECT
public:
    explicit ReassignPrompt(const QString& filename, QWidget* parent = nullptr);

signals:
    void submitted(const QString& code);

private:
    void check();

    QLineEdit* m_field;
    QLabel* m_problem;
    QPushButton* m_reassign;
};
