/*
 * Turns a key press into an editor command without keeping any state, checking text focus first,
 * then Z, then the arrows.
 */
#include "templates/SimpleEditorKeys.h"

namespace SimpleEditorKeys {

std::optional<Command> command(int key, Qt::KeyboardModifiers modifiers, bool focusEditsText)
{
    if (focusEditsText)
        return std::nullopt;
    // Arrow keys carry the keypad flag on some keyboards; it says nothing here.
    const Qt::KeyboardModifiers held
        = modifiers & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    // The modifiers must match exactly, so Ctrl+Alt+Z gives nothing. Z is settled before the check
    // below, which turns away Ctrl.
    if (key == Qt::Key_Z) {
        if (held == Qt::ControlModifier)
            return Command{Action::undo};
        if (held == (Qt::ControlModifier | Qt::ShiftModifier))
            return Command{Action::redo};
        return std::nullopt;
    }
    if (held != Qt::NoModifier && held != Qt::ShiftModifier)
        return std::nullopt;
    // Shift+Left gives dx = -10 and dy = 0; Up is negative because y grows downwards.
    const double step = held == Qt::ShiftModifier ? kShiftStep : kStep;
    switch (key) {
    case Qt::Key_Left: return Command{Action::arrow, -step, 0};
    case Qt::Key_Right: return Command{Action::arrow, step, 0};
    case Qt::Key_Up: return Command{Action::arrow, 0, -step};
    case Qt::Key_Down: return Command{Action::arrow, 0, step};
    default: return std::nullopt;
    }
}

} // namespace SimpleEditorKeys
