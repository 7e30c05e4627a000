/*
 * Builds a small form around one text field and lets only an acceptable code leave it. Each edit
 * runs check(), which sets the button and the problem text; pressing the button tests the code
 * once more, then closes the dialog and emits submitted(). Cancel closes it without that signal.
 */
#include "ui/folders/ReassignPrompt.h"

#include "presentation/QueueControls.h"
#include "ui/common/PlainLabel.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

ReassignPrompt::ReassignPrompt(const QString& filename, QWidget* parent)
    : QDialog(parent)
    , m_field(new QLineEdit(this))
    , m_problem(ui::plainLabel({}, this))
    , m_reassign(nullptr)
{
    m_field->setObjectName(QStringLiteral("codeField"));
    m_problem->setObjectName(QStringLiteral("problemLabel"));
    setWindowTitle(QStringLiteral("Reassign Upload"));
    // The dialog deletes itself once closed, so it has to be created with new and not be used by
    // its opener afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* title = ui::plainLabel(QStringLiteral("Reassign Upload"), this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* message = ui::plainLabel(QStringLiteral("Enter a new base code for \"%1\".").arg(filename), this);
    message->setWordWrap(true);
    m_field->setPlaceholderText(QStringLiteral("New base code"));
    // QLineEdit cuts longer input off. The slack of 64 lets an overlong code stay overlong for
    // check() instead of being cut to exactly the limit.
    m_field->setMaxLength(kMaxReassignCodeLength + 64);
    m_problem->setWordWrap(true);
    m_problem->hide();
    auto* buttons = new QDialogButtonBox(this);
    m_reassign = buttons->addButton(QStringLiteral("Reassign"), QDialogButtonBox::AcceptRole);
    m_reassign->setObjectName(QStringLiteral("reassignButton"));
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title);
    layout->addWidget(message);
    layout->addWidget(m_field);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(m_field, &QLineEdit::textChanged, this, &ReassignPrompt::check);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Checked again: the button may be pressed from the keyboard.
        if (reassignCodeProblem(m_field->text()))
            return;
        // Deletion on close waits for the event loop, so emitting after accept() still works, and
        // listeners run with the dialog already hidden.
        const QString code = m_field->text().trimmed();
        accept();
        emit submitted(code);
    });
    // textChanged has not fired yet, so this sets the button's first state; m_reassign must exist
    // by now.
    check();
}

void ReassignPrompt::check()
{
    const auto problem = reassignCodeProblem(m_field->text());
    m_reassign->setEnabled(!problem);
    // An empty field needs no explanation; a code that cannot be taken does.
    const bool show = problem && !m_field->text().trimmed().isEmpty();
    m_problem->setText(show ? *problem : QString());
    m_problem->setVisible(show);
}
