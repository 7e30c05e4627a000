/*
 * Keeps an optional date in step with a date editor that cannot itself be empty. The stored
 * optional is the truth: without a date the editor shows today and the clear button is hidden.
 * Setting and clearing both go through one silent display step, and only the operator's actions
 * are announced.
 */
#include "ui/common/DatePickerField.h"

#include "ui/common/Icons.h"
#include "ui/common/PlainLabel.h"
#include "ui/common/TextStyles.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolButton>

DatePickerField::DatePickerField(const QString& title, QWidget* parent)
    : QWidget(parent)
    , m_title(ui::plainLabel(title, this))
    , m_editor(new QDateEdit(this))
    , m_clear(new QToolButton(this))
{
    m_clear->setObjectName(QStringLiteral("clearButton"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    m_title->setFont(ui::textStyleFont(font(), ui::TextStyle::caption));
    m_title->setForegroundRole(QPalette::PlaceholderText);
    m_editor->setCalendarPopup(true);
    m_clear->setAutoRaise(true);
    m_clear->setIcon(ui::symbolIcon(u"xmark.circle.fill", *m_clear, QPalette::PlaceholderText));
    m_clear->setToolTip(tr("Clear"));
    row->addWidget(m_title);
    row->addWidget(m_editor);
    row->addWidget(m_clear);
    display(std::nullopt);

    // Connected after the first display; later ones block the editor's signals, so this runs for
    // edits made in the editor.
    connect(m_editor, &QDateEdit::userDateChanged, this, [this](QDate picked) {
        m_date = picked;
        m_clear->setVisible(true);
        emit dateEdited(m_date);
    });
    connect(m_clear, &QToolButton::clicked, this, [this] {
        display(std::nullopt);
        emit dateEdited(std::nullopt);
    });
}

void DatePickerField::setDate(const std::optional<QDate>& date)
{
    display(date);
}

void DatePickerField::display(const std::optional<QDate>& date)
{
    m_date = date;
    // Without this, showing today for an empty date would come back as a pick and be stored as the
    // date.
    const QSignalBlocker quiet(m_editor);
    m_editor->setDate(date.value_or(QDate::currentDate()));
    m_clear->setVisible(date.has_value());
}
