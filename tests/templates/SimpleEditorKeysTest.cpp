/*
 * Checks which key presses SimpleEditorKeys::command turns into an editor command and which it
 * leaves alone. A table pairs key, modifiers and focus flag with the expected result, and one loop
 * runs the rows through the function. The whole optional is compared, so a wrong action, a wrong
 * step or an unwanted command fails the row.
 */
#include "templates/SimpleEditorKeys.h"

#include <gtest/gtest.h>

namespace {

using SimpleEditorKeys::Action;
using SimpleEditorKeys::Command;

TEST(SimpleEditorKeys, WhichKeysTheEditorTakes)
{
    constexpr auto none = Qt::NoModifier;
    constexpr auto ctrl = Qt::ControlModifier;
    constexpr auto shift = Qt::ShiftModifier;
    constexpr auto alt = Qt::AltModifier;
    constexpr auto meta = Qt::MetaModifier;
    constexpr auto keypad = Qt::KeypadModifier;
    struct Case {
        int key;
        Qt::KeyboardModifiers modifiers;
        bool focusEditsText;
        std::optional<Command> expected;
    };
    // Arrows step by 1, or by 10 with Shift, and y grows downwards: Shift+Down gives (0, 10). The
    // keypad flag changes nothing, but Ctrl, Alt or Meta drops the arrow, even beside Shift.
    const Case cases[] = {
        {Qt::Key_Right, none, false, Command{Action::arrow, 1, 0}},
        {Qt::Key_Right, shift, false, Command{Action::arrow, 10, 0}},
        {Qt::Key_Left, none, false, Command{Action::arrow, -1, 0}},
        {Qt::Key_Up, none, false, Command{Action::arrow, 0, -1}},
        {Qt::Key_Down, shift, false, Command{Action::arrow, 0, 10}},
        {Qt::Key_Down, keypad, false, Command{Action::arrow, 0, 1}},
        {Qt::Key_Right, ctrl, false, std::nullopt},
        {Qt::Key_Right, alt, false, std::nullopt},
        {Qt::Key_Right, meta, false, std::nullopt},
        {Qt::Key_Right, shift | alt, false, std::nullopt},
        {Qt::Key_Z, ctrl, false, Command{Action::undo}},
        {Qt::Key_Z, ctrl | shift, false, Command{Action::redo}},
        {Qt::Key_Z, none, false, std::nullopt},
        {Qt::Key_Z, ctrl | alt, false, std::nullopt},
        {Qt::Key_Z, meta, false, std::nullopt},
        {Qt::Key_Y, ctrl, false, std::nullopt},
        {Qt::Key_A, none, false, std::nullopt},
        // A text input keeps its own arrows and undo.
        {Qt::Key_Left, none, true, std::nullopt},
        {Qt::Key_Z, ctrl, true, std::nullopt},
        {Qt::Key_Z, ctrl | shift, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // Rows have no name, so the message prints the inputs that identify the failing one.
        EXPECT_EQ(SimpleEditorKeys::command(c.key, c.modifiers, c.focusEditsText), c.expected)
            << "key " << c.key << " modifiers " << c.modifiers.toInt() << " text " << c.focusEditsText;
    }
}

} // namespace
