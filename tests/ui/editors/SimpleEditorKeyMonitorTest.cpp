/*
 * Checks a key filter that offers arrow, undo and redo presses to callbacks before the widget
 * under test gets them. Most tests wire the three callbacks to a shared counter, send keys with
 * QTest, then compare what the callbacks counted with what a recording widget received. A
 * callback's true uses the key up, and its false lets the key travel on. The filter works only
 * between start and stop or destruction, and it is never told which widgets to watch. The later
 * tests cover the cases where something else has a claim to the key: a focused text field and a
 * program shortcut.
 */
#include "ui/editors/SimpleEditorKeyMonitor.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

/// Records the keys that reach it (QTest also presses the modifier keys themselves; they are left out).
class KeyRecorder final : public QWidget {
public:
    std::vector<int> keys;

protected:
    // The base handler is not called, so the event stays accepted and ends here instead of going
    // on to a parent widget.
    void keyPressEvent(QKeyEvent* event) override
    {
        // Modifiers are not stored: Ctrl+Z and Ctrl+Alt+Z both arrive as plain Key_Z, so the tests
        // tell them apart by order and by the counters.
        const int key = event->key();
        if (key != Qt::Key_Shift && key != Qt::Key_Control && key != Qt::Key_Alt && key != Qt::Key_Meta)
            keys.push_back(key);
    }
};

struct Counts {
    int undo = 0;
    int redo = 0;
    std::vector<std::pair<double, double>> arrows;
};

// The answer is copied into the callbacks but the counts are held by reference, so the counts must
// live as long as keys can still reach the monitor.
void wire(SimpleEditorKeyMonitor& monitor, Counts& counts, bool answer)
{
    monitor.onUndo = [&counts, answer] {
        ++counts.undo;
        return answer;
    };
    monitor.onRedo = [&counts, answer] {
        ++counts.redo;
        return answer;
    };
    monitor.onArrow = [&counts, answer](double dx, double dy) {
        counts.arrows.emplace_back(dx, dy);
        return answer;
    };
}

TEST(SimpleEditorKeyMonitor, CreatedStoppedAndDestroyedWithoutBeingStartedLeavesKeysAlone)
{
    KeyRecorder target;
    Counts counts;
    {
        SimpleEditorKeyMonitor monitor;
        wire(monitor, counts, true);
        // The monitor has callbacks but was not started, so this key must pass it untouched.
        QTest::keyClick(&target, Qt::Key_Right);
    }
    QTest::keyClick(&target, Qt::Key_Left);
    EXPECT_TRUE(counts.arrows.empty());
    EXPECT_EQ(target.keys, (std::vector<int>{Qt::Key_Right, Qt::Key_Left}));
}

TEST(SimpleEditorKeyMonitor, UsedKeysStopHereAndOthersGoOn)
{
    KeyRecorder target;
    SimpleEditorKeyMonitor monitor;
    Counts counts;
    wire(monitor, counts, true);
    monitor.start();
    monitor.start(); // one filter, not two
    QTest::keyClick(&target, Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&target, Qt::Key_Right, Qt::AltModifier);
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier | Qt::AltModifier);
    // Shift turns the arrow into a step of 10, and right is positive x. One entry also shows that
    // the second start added no second filter and that Alt+Right was not taken.
    EXPECT_EQ(counts.arrows, (std::vector<std::pair<double, double>>{{10, 0}}));
    EXPECT_EQ(counts.undo, 1);
    EXPECT_EQ(counts.redo, 1);
    // The two keys left are Alt+Right and Ctrl+Alt+Z; the three presses before them were used up
    // by the callbacks.
    EXPECT_EQ(target.keys, (std::vector<int>{Qt::Key_Right, Qt::Key_Z})) << "only the unused combinations arrive";
}

TEST(SimpleEditorKeyMonitor, KeysTheCallbacksDeclineGoOn)
{
    KeyRecorder target;
    SimpleEditorKeyMonitor monitor;
    Counts counts;
    wire(monitor, counts, false);
    monitor.start();
    QTest::keyClick(&target, Qt::Key_Up);
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(counts.arrows.size(), 1u) << "asked once although the press passes the parents";
    EXPECT_EQ(counts.undo, 1);
    EXPECT_EQ(target.keys, (std::vector<int>{Qt::Key_Up, Qt::Key_Z}));
}

TEST(SimpleEditorKeyMonitor, StopRemovesTheFilterOnceAndAgainDoesNothing)
{
    KeyRecorder target;
    SimpleEditorKeyMonitor monitor;
    Counts counts;
    wire(monitor, counts, true);
    monitor.start();
    monitor.stop();
    monitor.stop();
    QTest::keyClick(&target, Qt::Key_Down);
    EXPECT_TRUE(counts.arrows.empty());
    EXPECT_EQ(target.keys, (std::vector<int>{Qt::Key_Down}));
    monitor.start();
    QTest::keyClick(&target, Qt::Key_Down);
    EXPECT_EQ(counts.arrows.size(), 1u) << "started again, it listens again";
}

TEST(SimpleEditorKeyMonitor, DestroyedWhileListeningItStopsListening)
{
    KeyRecorder target;
    Counts counts;
    auto monitor = std::make_unique<SimpleEditorKeyMonitor>();
    wire(*monitor, counts, true);
    monitor->start();
    // No stop comes first: the destructor alone has to take the filter out, or the next key would
    // reach a destroyed object.
    monitor.reset();
    QTest::keyClick(&target, Qt::Key_Right);
    QTest::keyClick(&target, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(counts.arrows.empty());
    EXPECT_EQ(target.keys, (std::vector<int>{Qt::Key_Right, Qt::Key_Z}));
}

TEST(SimpleEditorKeyMonitor, ATextFieldWithTheFocusKeepsItsArrowsAndUndo)
{
    QWidget window;
    auto* column = new QVBoxLayout(&window);
    auto* field = new QLineEdit(QStringLiteral("abc"), &window);
    column->addWidget(field);
    window.show();
    // A widget gets the keyboard focus only in an active window, so the window is activated and
    // the focus checked before any key is sent.
    QApplication::setActiveWindow(&window);
    field->setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_EQ(QApplication::focusWidget(), field);
    // With the caret behind the last letter, Left has room to move it from 3 to 2.
    field->setCursorPosition(3);

    SimpleEditorKeyMonitor monitor;
    Counts counts;
    wire(monitor, counts, true);
    monitor.start();
    QTest::keyClick(field, Qt::Key_Left);
    EXPECT_EQ(field->cursorPosition(), 2) << "the caret moved";
    QTest::keyClicks(field, QStringLiteral("x"));
    // The "x" went in at position 2 and made "abxc", so the field's own undo has something to take
    // back.
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), QStringLiteral("abc")) << "the field undid its typing";
    EXPECT_TRUE(counts.arrows.empty());
    EXPECT_EQ(counts.undo, 0);
}

TEST(SimpleEditorKeyMonitor, UndoGoesToTheEditorBeforeAShortcutAndToTheShortcutWhenDeclined)
{
    KeyRecorder window;
    window.setFocusPolicy(Qt::StrongFocus);
    int triggered = 0;
    auto* undoAction = new QAction(QStringLiteral("Undo"), &window);
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    window.addAction(undoAction);
    QObject::connect(undoAction, &QAction::triggered, &window, [&] { ++triggered; });
    window.show();
    QApplication::setActiveWindow(&window);
    window.setFocus();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    SimpleEditorKeyMonitor monitor;
    Counts counts;
    bool answer = true;
    // The answer is captured by reference here, unlike in wire, so that it can be switched between
    // the two presses.
    monitor.onUndo = [&] {
        ++counts.undo;
        return answer;
    };
    monitor.start();
    // Qt offers a key to the focus widget as a shortcut override before it looks for shortcuts, so
    // the editor can claim Ctrl+Z ahead of the action.
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(counts.undo, 1) << "once, although the shortcut override and the press both pass";
    EXPECT_EQ(triggered, 0);
    EXPECT_TRUE(window.keys.empty());

    answer = false;
    QTest::keyClick(&window, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(triggered, 1) << "nothing to undo in the editor: the program's own undo runs";
}

TEST(SimpleEditorKeyMonitor, WhichWidgetsEditText)
{
    QLineEdit line;
    QSpinBox spin;
    QTextEdit text;
    QTextEdit readOnlyText;
    readOnlyText.setReadOnly(true);
    QPlainTextEdit plain;
    QComboBox editable;
    editable.setEditable(true);
    QComboBox menu;
    QPushButton button;
    // The answer depends on whether the widget can be edited now, not on its class alone: a
    // read-only text edit and a plain drop-down count as no, and so does a null widget.
    const std::pair<const QWidget*, bool> cases[] = {
        {&line, true},
        {&spin, true},
        {&text, true},
        {&readOnlyText, false},
        {&plain, true},
        {&editable, true},
        {&menu, false},
        {&button, false},
        {nullptr, false},
    };
    for (const auto& [widget, edits] : cases)
        EXPECT_EQ(SimpleEditorKeyMonitor::editsText(widget), edits)
            << (widget ? widget->metaObject()->className() : "none");
}

} // namespace
