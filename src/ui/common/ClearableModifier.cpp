/*
 * Adds a clear action to a line edit and shows it only while the field is focused and not empty.
 * Text changes arrive by signal and focus changes through an event filter, and both end in
 * refresh(), which alone decides whether the action shows.
 */
#include "ui/common/ClearableModifier.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>

ClearableModifier* ClearableModifier::apply(QLineEdit& field)
{
    if (auto* existing = field.findChild<ClearableModifier*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ClearableModifier(field); // owned by the field
}

ClearableModifier::ClearableModifier(QLineEdit& field)
    : QObject(&field)
    , m_field(field)
    , m_isFocused(field.hasFocus())
{
    m_action = new QAction(ui::symbolIcon(u"xmark.circle.fill", field, QPalette::PlaceholderText), tr("Clear"), &field);
    m_action->setObjectName(QStringLiteral("clearAction"));
    m_field.addAction(m_action, QLineEdit::TrailingPosition);
    connect(m_action, &QAction::triggered, &m_field, &QLineEdit::clear);
    connect(&m_field, &QLineEdit::textChanged, this, &ClearableModifier::refresh);
    m_field.installEventFilter(this);
    // A field may already hold text or focus when it is decorated, and neither would send a
    // change, so the first state is set here.
    refresh();
}

bool ClearableModifier::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_field && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        m_isFocused = event->type() == QEvent::FocusIn;
        refresh();
    }
    // The filter only watches: the base returns false, so the field still gets its focus events.
    return QObject::eventFilter(watched, event);
}

void ClearableModifier::refresh()
{
    m_action->setVisible(m_isFocused && !m_field.text().isEmpty());
}
