/*
 * Checks an undo history that holds a current value between a stack to undo and a stack to redo.
 * Recording pushes the old value for undo and clears redo, while undo and redo move one value
 * across. The tests compare the complete visible state after such steps, and a spy on the changed
 * signal tells real changes from calls that did nothing.
 */
#include "foundation/History.h"

#include <QMap>
#include <QRectF>
#include <QSignalSpy>
#include <QUuid>

#include <gtest/gtest.h>

namespace {

// The five values are compared together, so a count that disagrees with its flag shows up as well.
// stateOf() fills them by position, so the order of the fields matters.
struct State {
    QString current;
    int undoCount;
    int redoCount;
    bool canUndo;
    bool canRedo;
    bool operator==(const State&) const = default;
};

// GoogleTest uses this to print both states when a comparison fails.
std::ostream& operator<<(std::ostream& out, const State& s)
{
    return out << s.current.toStdString() << " undo=" << s.undoCount << " redo=" << s.redoCount
               << " canUndo=" << s.canUndo << " canRedo=" << s.canRedo;
}

State stateOf(const History<QString>& h)
{
    return {h.current(), h.undoCount(), h.redoCount(), h.canUndo(), h.canRedo()};
}

TEST(History, NewHistoryHasNothingToUndoOrRedo)
{
    History<QString> h(QStringLiteral("a"));
    QSignalSpy spy(&h, &HistoryNotifier::changed);
    // With nothing on either stack these calls are allowed and silent.
    h.undo();
    h.redo();
    EXPECT_EQ(stateOf(h), (State{"a", 0, 0, false, false}));
    EXPECT_EQ(spy.count(), 0);
}

TEST(History, UndoRedoWalkThroughRecordedValues)
{
    History<QString> h(QStringLiteral("a"));
    h.record(QStringLiteral("b"));
    h.record(QStringLiteral("c"));
    EXPECT_EQ(stateOf(h), (State{"c", 2, 0, true, false}));
    h.undo();
    EXPECT_EQ(stateOf(h), (State{"b", 1, 1, true, true}));
    h.undo();
    EXPECT_EQ(stateOf(h), (State{"a", 0, 2, false, true}));
    h.redo();
    EXPECT_EQ(stateOf(h), (State{"b", 1, 1, true, true}));

    // A new edit after undo forgets the redo stack.
    h.record(QStringLiteral("d"));
    EXPECT_EQ(stateOf(h), (State{"d", 2, 0, true, false}));
    h.undo();
    EXPECT_EQ(h.current(), QStringLiteral("b"));
    h.undo();
    EXPECT_EQ(h.current(), QStringLiteral("a"));
}

TEST(History, RecordingTheCurrentValueChangesNothing)
{
    History<QString> h(QStringLiteral("a"));
    h.record(QStringLiteral("b"));
    h.undo();
    QSignalSpy spy(&h, &HistoryNotifier::changed);
    // After the undo the current value is "a" again. Recording it must not count as an edit, or
    // the way forward to "b" would be lost.
    h.record(QStringLiteral("a"));
    EXPECT_EQ(stateOf(h), (State{"a", 0, 1, false, true}));
    EXPECT_EQ(spy.count(), 0);
    h.redo();
    EXPECT_EQ(h.current(), QStringLiteral("b"));
}

TEST(History, CapacityDropsTheOldestUndoStates)
{
    // Room for two undo states: recording b, c and d pushes a, b and c, and a is dropped. Two
    // undos therefore end at b, and a third does nothing.
    History<QString> h(QStringLiteral("a"), 2);
    for (const char* v : {"b", "c", "d"})
        h.record(QString::fromLatin1(v));
    EXPECT_EQ(stateOf(h), (State{"d", 2, 0, true, false}));
    h.undo();
    h.undo();
    EXPECT_EQ(h.current(), QStringLiteral("b"));
    h.undo();
    EXPECT_EQ(stateOf(h), (State{"b", 0, 2, false, true}));

    // The default capacity is 50. Recording 1 to 51 pushes 0 to 50, one too many, so 0 is dropped
    // and 60 undos stop at 1 with 50 values to redo.
    History<int> byDefault(0);
    for (int i = 1; i <= 51; ++i)
        byDefault.record(i);
    EXPECT_EQ(byDefault.undoCount(), 50);
    for (int i = 0; i < 60; ++i)
        byDefault.undo();
    EXPECT_EQ(byDefault.current(), 1);
    EXPECT_EQ(byDefault.redoCount(), 50);
}

TEST(History, ResetAlwaysAnnounces)
{
    History<QString> h(QStringLiteral("a"));
    h.record(QStringLiteral("b"));
    h.undo();
    QSignalSpy spy(&h, &HistoryNotifier::changed);
    // The value is the same as the current one, but unlike record() a reset still clears the redo
    // stack and sends the signal.
    h.reset(QStringLiteral("a"));
    EXPECT_EQ(stateOf(h), (State{"a", 0, 0, false, false}));
    EXPECT_EQ(spy.count(), 1);
    h.reset(QStringLiteral("a"));
    EXPECT_EQ(spy.count(), 2);
}

TEST(History, KeepsLayerFrameMapsAsTheEditorsDo)
{
    using Frames = QMap<QUuid, QRectF>;
    const QUuid layer = QUuid::createUuid();
    History<Frames> h(Frames{});
    QSignalSpy spy(&h, &HistoryNotifier::changed);
    h.record(Frames{{layer, QRectF(0, 0, 10, 10)}});
    h.record(Frames{{layer, QRectF(5, 0, 10, 10)}});
    h.undo();
    EXPECT_EQ(h.current().value(layer), QRectF(0, 0, 10, 10));
    // Two records and one undo, one signal for each.
    EXPECT_EQ(spy.count(), 3);
    // The state can also be read by property name through Qt's meta-object system. One undo is
    // left, back to the empty map.
    EXPECT_TRUE(h.property("canRedo").toBool());
    EXPECT_EQ(h.property("undoCount").toInt(), 1);
}

TEST(HistoryDeathTest, CapacityBelowOneStopsTheProgram)
{
    // This style starts the test program anew for the dying part instead of only forking, which is
    // reliable when other threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(History<int>(0, 0), "History capacity must be at least 1");
}

} // namespace
