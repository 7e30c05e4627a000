#include "ui/capture/CaptureAlerts.h"

#include "ui/common/PlainLabel.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace CaptureAlerts {

namespace {

// What a window frame takes beside its title: its icon and its close, maximise and minimise buttons.
constexpr int kTitleBarRoom = 150;

} // namespace

QMessageBox* alert(QMessageBox::Icon icon, const QString& title, const QString& message, QWidget* parent)
{
    auto* box = new QMessageBox(icon, title, QString(), QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(title);
    box->setInformativeText(message);
    if (auto* heading = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))) {
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        // A short message makes a narrow box, whose frame then cuts its title: the box is as wide
        // as the title needs in a bold frame font, with room for the frame's buttons.
        heading->setMinimumWidth(QFontMetrics(bold).horizontalAdvance(title) + kTitleBarRoom);
    }
    box->setWindowModality(Qt::WindowModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    return box;
}

QMessageBox* notice(const QString& title, const QString& message, QWidget* parent)
{
    QMessageBox* box = alert(QMessageBox::Warning, title, message, parent);
    box->addButton(QMessageBox::Ok);
    return box;
}

QMessageBox* confirmation(const QString& title, const QString& message, const QString& action,
    std::function<void()> acted, QWidget* parent, bool cancelIsDefault)
{
    QMessageBox* box = alert(QMessageBox::Question, title, message, parent);
    QPushButton* yes = box->addButton(action, QMessageBox::DestructiveRole);
    QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box->setDefaultButton(cancelIsDefault ? cancel : yes);
    // Once: a dialog closed again while it closes reports finished twice.
    QObject::connect(
        box, &QMessageBox::finished, box,
        [box, yes, acted = std::move(acted)] {
            if (box->clickedButton() == yes && acted)
                acted();
        },
        Qt::SingleShotConnection);
    return box;
}

} // namespace CaptureAlerts

TextPromptAlert::TextPromptAlert(const Texts& texts, QWidget* parent)
    : QDialog(parent)
    , m_message(ui::plainLabel(texts.message, this))
    , m_field(new QLineEdit(this))
{
    m_message->setObjectName(QStringLiteral("messageLabel"));
    m_field->setObjectName(QStringLiteral("field"));
    setWindowTitle(texts.title);
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_DeleteOnClose);
    auto* column = new QVBoxLayout(this);
    QLabel* title = ui::plainLabel(texts.title, this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    column->addWidget(title);
    m_message->setWordWrap(true);
    column->addWidget(m_message);
    m_field->setPlaceholderText(texts.placeholder);
    // Named by what it asks for; the placeholder goes once something is typed.
    m_field->setAccessibleName(texts.placeholder.isEmpty() ? texts.title : texts.placeholder);
    column->addWidget(m_field);
    auto* buttons = new QDialogButtonBox(this);
    m_accept = buttons->addButton(texts.acceptText, QDialogButtonBox::AcceptRole);
    m_accept->setObjectName(QStringLiteral("acceptButton"));
    m_cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    m_cancel->setObjectName(QStringLiteral("cancelButton"));
    m_accept->setDefault(true);
    m_accept->setEnabled(false);
    column->addWidget(buttons);
    setMinimumWidth(360);

    connect(m_field, &QLineEdit::textEdited, this, &TextPromptAlert::edited);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        // Return reaches here too; a disabled button is never pressed.
        if (!m_accept->isEnabled())
            return;
        emit submitted();
        accept();
    });
}

void TextPromptAlert::setText(const QString& text)
{
    if (m_field->text() == text)
        return;
    const int cursor = std::min<int>(m_field->cursorPosition(), text.size());
    m_field->setText(text);
    m_field->setCursorPosition(cursor);
}

void TextPromptAlert::setAcceptEnabled(bool enabled)
{
    m_accept->setEnabled(enabled);
}
