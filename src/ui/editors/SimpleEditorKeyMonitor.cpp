/*
 * Filters the application's key events and turns undo, redo and arrow keys into callback calls.
 * SimpleEditorKeys decides which command a key means, given whether the focused widget takes text.
 * Undo and redo are asked at the shortcut override and their answer is kept for the press that
 * follows, while arrows wait for the press itself. The last event, its receiver and its result are
 * remembered, so a press climbing through parent widgets is answered once.
 */
#include "ui/editors/SimpleEditorKeyMonitor.h"

#include "templates/SimpleEditorKeys.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

SimpleEditorKeyMonitor::SimpleEditorKeyMonitor(QObject* parent)
    : QObject(parent)
{
}

SimpleEditorKeyMonitor::~SimpleEditorKeyMonitor()
{
    stop();
}

void SimpleEditorKeyMonitor::start()
{
    if (m_listening || !qApp)
        return;
    qApp->installEventFilter(this);
    m_listening = true;
}

void SimpleEditorKeyMonitor::stop()
{
    if (!m_listening)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_listening = false;
    // A press after a restart must not be taken for the one answered last.
    m_lastEvent = nullptr;
}

bool SimpleEditorKeyMonitor::editsText(const QWidget* focus)
{
    if (!focus)
        return false;
    // These count even when read-only, unlike the text areas below.
    if (qobject_cast<const QLineEdit*>(focus) || qobject_cast<const QAbstractSpinBox*>(focus))
        return true;
    if (const auto* text = qobject_cast<const QTextEdit*>(focus))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(focus))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(focus))
        return combo->isEditable();
    return false;
}

bool SimpleEditorKeyMonitor::eventFilter(QObject* watched, QEvent* event)
{
    // A window passes its keys on to a widget; they are taken there.
    const bool override = event->type() == QEvent::ShortcutOverride;
    if ((!override && event->type() != QEvent::KeyPress) || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    auto* widget = static_cast<QWidget*>(watched);
    // An ignored press is offered to the parent as the same event object, so a button's press seen
    // again at its panel repeats the answer instead of undoing twice. An address alone proves
    // little, as a later event may reuse it, hence the ancestor test.
    if (event == m_lastEvent && m_lastReceiver && widget != m_lastReceiver && widget->isAncestorOf(m_lastReceiver))
        return m_lastResult;
    m_lastEvent = event;
    m_lastReceiver = widget;

    const std::pair<int, Qt::KeyboardModifiers> pressed(key->key(), key->modifiers());
    if (!override && m_overridden && m_overridden->first == pressed) {
        // Its shortcut override already asked the editor: the answer stands.
        m_lastResult = m_overridden->second;
        m_overridden.reset();
        return m_lastResult;
    }
    m_overridden.reset();
    if (override) {
        // Ctrl+Z may be a shortcut elsewhere: undo and redo are done here, before
        // shortcuts, and the press that follows is used up. Keys the editor
        // declines leave the shortcut to work as usual.
        const auto command
            = SimpleEditorKeys::command(key->key(), key->modifiers(), editsText(QApplication::focusWidget()));
        // Arrows are left for the key press, where handle() asks onArrow.
        if (!command || command->action == SimpleEditorKeys::Action::arrow)
            return m_lastResult = false;
    }
    m_lastResult = handle(*key);
    if (override) {
        if (m_lastResult)
            key->accept();
        // A refusal is stored too, so the press does not ask the callback a second time.
        m_overridden = std::pair(pressed, m_lastResult);
    }
    return m_lastResult;
}

bool SimpleEditorKeyMonitor::handle(const QKeyEvent& event)
{
    const auto command
        = SimpleEditorKeys::command(event.key(), event.modifiers(), editsText(QApplication::focusWidget()));
    if (!command)
        return false;
    // An unset callback counts as not handled, and the key goes on.
    switch (command->action) {
    case SimpleEditorKeys::Action::undo: return onUndo && onUndo();
    case SimpleEditorKeys::Action::redo: return onRedo && onRedo();
    case SimpleEditorKeys::Action::arrow: return onArrow && onArrow(command->dx, command->dy);
    }
    return false;
}
