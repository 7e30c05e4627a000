/*
 * Checks VraxArrowKeyMonitor in two stages. The table-driven suite feeds key, modifiers and focus
 * to decide, which needs no monitor object and returns an action with its step. The last test goes
 * through handle on a real monitor, where the callback's answer settles whether the key counts as
 * used.
 */
#include "templates/VraxArrowKeyMonitor.h"

#include <gtest/gtest.h>

namespace {

using Action = VraxArrowKeyMonitor::Decision::Action;

struct KeyCase {
    // Becomes the last part of the test's name through the lambda at the end of the suite, so it
    // must be unique and hold only letters, digits or underscores.
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool focusEditsText;
    Action action;
    // Stays 0 for the undo, redo and pass rows, so those also check that no step comes with them.
    double dx = 0;
    double dy = 0;
};

class VraxArrowKeyDecisionTest : public ::testing::TestWithParam<KeyCase> { };

TEST_P(VraxArrowKeyDecisionTest, Decides)
{
    const auto& c = GetParam();
    const auto d = VraxArrowKeyMonitor::decide({c.key, c.modifiers, c.focusEditsText});
    EXPECT_EQ(d.action, c.action);
    EXPECT_EQ(d.dx, c.dx);
    EXPECT_EQ(d.dy, c.dy);
}

// Default construction leaves the flags empty, meaning no modifier is held.
const Qt::KeyboardModifiers none;
const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// Arrows look only at Shift, for a step of 10 instead of 1: Alt+Meta+Shift+Down still gives (0,
// 10). Z is stricter: it needs Ctrl, takes Shift as redo, and passes when Alt is added; the keypad
// flag is ignored for both.
INSTANTIATE_TEST_SUITE_P(Table, VraxArrowKeyDecisionTest,
    ::testing::Values(KeyCase{"Left", Qt::Key_Left, none, false, Action::arrow, -1, 0},
        KeyCase{"Right", Qt::Key_Right, none, false, Action::arrow, 1, 0},
        KeyCase{"UpIsNegative", Qt::Key_Up, none, false, Action::arrow, 0, -1},
        KeyCase{"Down", Qt::Key_Down, none, false, Action::arrow, 0, 1},
        KeyCase{"ShiftRight", Qt::Key_Right, shift, false, Action::arrow, 10, 0},
        KeyCase{"ShiftUp", Qt::Key_Up, shift, false, Action::arrow, 0, -10},
        KeyCase{"CtrlLeftStillNudges", Qt::Key_Left, ctrl, false, Action::arrow, -1, 0},
        KeyCase{"AltMetaShiftDown", Qt::Key_Down, Qt::AltModifier | Qt::MetaModifier | Qt::ShiftModifier, false,
            Action::arrow, 0, 10},
        KeyCase{"KeypadArrow", Qt::Key_Left, Qt::KeypadModifier, false, Action::arrow, -1, 0},
        KeyCase{"CtrlZ", Qt::Key_Z, ctrl, false, Action::undo},
        KeyCase{"CtrlZOnTheKeypadFlag", Qt::Key_Z, ctrl | Qt::KeypadModifier, false, Action::undo},
        KeyCase{"CtrlShiftZ", Qt::Key_Z, ctrlShift, false, Action::redo},
        KeyCase{"CtrlAltZ", Qt::Key_Z, ctrl | Qt::AltModifier, false, Action::pass},
        KeyCase{"MetaZ", Qt::Key_Z, Qt::MetaModifier, false, Action::pass},
        KeyCase{"PlainZ", Qt::Key_Z, none, false, Action::pass},
        KeyCase{"OtherKey", Qt::Key_A, none, false, Action::pass},
        KeyCase{"CtrlY", Qt::Key_Y, ctrl, false, Action::pass},
        // A text input keeps its own keys: caret moves and its own undo.
        KeyCase{"LeftInTextField", Qt::Key_Left, none, true, Action::pass},
        KeyCase{"ShiftRightInTextField", Qt::Key_Right, shift, true, Action::pass},
        KeyCase{"CtrlZInTextField", Qt::Key_Z, ctrl, true, Action::pass},
        KeyCase{"CtrlShiftZInTextField", Qt::Key_Z, ctrlShift, true, Action::pass}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VraxArrowKeyMonitorTest, KeysAreTakenOnlyWhenTheCallbackUsedThem)
{
    VraxArrowKeyMonitor monitor;
    EXPECT_FALSE(monitor.handle({Qt::Key_Left, {}, false})); // no callbacks: everything passes on
    bool canUndo = false;
    std::vector<std::pair<double, double>> nudges;
    // Captures canUndo by reference, so changing the variable later changes the answer without
    // setting the callback again.
    monitor.onUndo = [&] { return canUndo; };
    monitor.onRedo = [] { return false; };
    monitor.onArrow = [&](double dx, double dy) {
        nudges.emplace_back(dx, dy);
        return true;
    };
    // The key is decided as undo, but the callback reports nothing to undo, so handle must let it
    // pass on.
    EXPECT_FALSE(monitor.handle({Qt::Key_Z, Qt::ControlModifier, false}));
    canUndo = true;
    EXPECT_TRUE(monitor.handle({Qt::Key_Z, Qt::ControlModifier, false}));
    EXPECT_FALSE(monitor.handle({Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier, false}));
    EXPECT_TRUE(monitor.handle({Qt::Key_Right, Qt::ShiftModifier, false}));
    // With the focus in a text input the arrow callback must not run at all; the list below would
    // otherwise hold a second step.
    EXPECT_FALSE(monitor.handle({Qt::Key_Right, {}, true}));
    EXPECT_EQ(nudges, (std::vector<std::pair<double, double>>{{10, 0}}));
}

} // namespace
