#pragma once

#include <QtCore/qnamespace.h>

#include <optional>

/// Which key presses the simple layer editor takes while it is on screen.
/// The Command key of the original keyboard is Ctrl here, Option is Alt and
/// Control is Meta.
namespace SimpleEditorKeys {

enum class Action { undo, redo, arrow };

struct Command {
    Action action = Action::arrow;
    /// The step of an arrow key in template units (right and down positive).
    double dx = 0;
    double dy = 0;
    friend bool operator==(const Command&, const Command&) = default;
};

/// Template units an arrow key moves by, and with Shift held.
inline constexpr double kStep = 1;
inline constexpr double kShiftStep = 10;

/// What a key press means to the editor: Ctrl+Z undo, Ctrl+Shift+Z redo, an
/// arrow alone or with Shift a nudge; none for anything else, and none while
/// the focus is in a text input, whose keys (arrows, Ctrl+Z) are its own.
/// Keypad and group-switch flags are ignored.
std::optional<Command> command(int key, Qt::KeyboardModifiers modifiers, bool focusEditsText);

} // namespace SimpleEditorKeys
