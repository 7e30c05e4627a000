/*
 * Maps a key press to a decision without side effects, then has handle run the callback that
 * decision names, whose answer says whether the key is used up.
 */
#include "templates/VraxArrowKeyMonitor.h"

VraxArrowKeyMonitor::Decision VraxArrowKeyMonitor::decide(const KeyPress& press)
{
    using Action = Decision::Action;
    if (press.focusEditsText)
        return {};
    // Other bits, such as the keypad's, are dropped so the exact comparisons for Z see four
    // modifiers; Ctrl+Alt+Z equals neither and passes.
    const Qt::KeyboardModifiers mods
        = press.modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (press.key == Qt::Key_Z) {
        if (mods == Qt::ControlModifier)
            return {Action::undo};
        if (mods == (Qt::ControlModifier | Qt::ShiftModifier))
            return {Action::redo};
        return {};
    }
    const double step = press.modifiers.testFlag(Qt::ShiftModifier) ? 10.0 : 1.0;
    switch (press.key) {
    case Qt::Key_Left: return {Action::arrow, -step, 0};
    case Qt::Key_Right: return {Action::arrow, step, 0};
    // y grows downwards, so Shift+Down gives dx 0 and dy 10.
    case Qt::Key_Down: return {Action::arrow, 0, step};
    case Qt::Key_Up: return {Action::arrow, 0, -step};
    default: return {};
    }
}

bool VraxArrowKeyMonitor::handle(const KeyPress& press) const
{
    const Decision d = decide(press);
    switch (d.action) {
    case Decision::Action::pass: return false;
    case Decision::Action::undo: return onUndo && onUndo();
    case Decision::Action::redo: return onRedo && onRedo();
    case Decision::Action::arrow: return onArrow && onArrow(d.dx, d.dy);
    }
    return false;
}
