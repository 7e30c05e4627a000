/*
 * Offers the application's key presses to the arrow key monitor before widgets and shortcuts get
 * them. A key usually arrives twice, as a shortcut override and then as a press; one handled at
 * the override is remembered so that its press is swallowed, not acted on again. A key release or
 * stopping the filter forgets it.
 */
#include "ui/editors/VraxArrowKeyFilter.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

VraxArrowKeyFilter::VraxArrowKeyFilter(QWidget* editor)
    : QObject(editor)
    , m_editor(editor)
{
}

VraxArrowKeyFilter::~VraxArrowKeyFilter()
{
    stop();
}

void VraxArrowKeyFilter::start()
{
    if (m_started || !qApp)
        return;
    qApp->installEventFilter(this);
    m_started = true;
}

void VraxArrowKeyFilter::stop()
{
    if (!m_started)
        return;
    if (qApp)
        qApp->removeEventFilter(this);
    m_started = false;
    m_handledKey.reset();
}

bool VraxArrowKeyFilter::editsText(const QWidget* widget)
{
    if (!widget)
        return false;
    if (qobject_cast<const QLineEdit*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget))
        return true;
    if (const auto* text = qobject_cast<const QTextEdit*>(widget))
        return !text->isReadOnly();
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        return !plain->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(widget))
        return combo->isEditable();
    return false;
}

bool VraxArrowKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::ShortcutOverride && type != QEvent::KeyRelease)
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (type == QEvent::KeyRelease) {
        m_handledKey.reset();
        return false;
    }
    // Key codes and modifier bits do not overlap, so one number holds both: Left with Shift is
    // 0x01000012 | 0x02000000 = 0x03000012.
    const int combined = key->key() | static_cast<int>(key->modifiers());
    if (type == QEvent::KeyPress && m_handledKey == combined) {
        m_handledKey.reset();
        return true;
    }
    const QWidget* focus = QApplication::focusWidget();
    // Compared only when both exist; with no focus widget the key still goes to the monitor.
    if (focus && m_editor && focus->window() != m_editor->window())
        return false;
    const VraxArrowKeyMonitor::KeyPress press{key->key(), key->modifiers(), editsText(focus)};
    if (!m_monitor.handle(press))
        return false;
    if (type == QEvent::ShortcutOverride) {
        // Acted on now, before a shortcut of the window could take the key;
        // accepting the override keeps that shortcut from firing.
        key->accept();
        m_handledKey = combined;
    }
    // Ends delivery, so a handled press does not travel on to the parent widgets and count again.
    return true;
}
