/*
 * Exercises the state behind a template layout editor: the active layer, gestures under way,
 * recorded edits, undo and saving. A gesture stays apart from the edits while dragChanged or
 * resizeChanged reports it, and turns into one undo step when dragEnded or resizeEnded arrives,
 * whereas nudgeActive records at once. Edits map a layer index to its complete new frame in
 * template units, so removing a layer has to renumber them. Gesture input comes in screen points
 * and is divided by the canvas scale. The tests build a fresh state per scenario and compare the
 * edit map, the live values and the history counts.
 */
#include "templates/VraxSimpleEditState.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

using Edits = VraxSimpleEditState::Edits;
using Corner = VraxSimpleEditState::ResizeCorner;

VraxLayer graphicAt(QRectF frame, std::int64_t z = 0)
{
    return VraxGraphicLayer{frame, z, QStringLiteral("a.png"), VraxGravity::fill, true, true};
}

VraxLayer slotAt(QRectF frame, std::int64_t z = 0)
{
    return VraxImageLayer{frame, z, QStringLiteral("image1"), {}};
}

// Three layers: a graphic, an image slot and a second graphic lying under both.
VraxTemplate threeLayers()
{
    // The vector position is the layer index the tests use, and it differs from the stacking
    // order: by z the order is 2, 0, 1. Layer 2 is only 6 units high, less than the minimum of 10
    // that a resize enforces.
    VraxTemplate t;
    t.size = QSizeF(1000, 800);
    t.layers.push_back(graphicAt({100, 100, 200, 100}, 5));
    t.layers.push_back(slotAt({400, 300, 100, 100}, 10));
    t.layers.push_back(graphicAt({0, 0, 50, 6}, 1));
    return t;
}

TEST(VraxSimpleEditState, ActiveIndexOutsideTheLayersMeansNoActiveLayer)
{
    struct Case {
        std::optional<int> index;
        std::optional<int> movable;
        const char* summary;
    };
    // With three layers the valid indices are 0 to 2, so 3 tests the first one past the end and -1
    // the other side. Both act like no selection for movableIndex, the summary and nudging,
    // although activeIndex still returns them.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "—"},
        {0, 0, "graphic"},
        {1, 1, "image slot"},
        {3, std::nullopt, "—"},
        {-1, std::nullopt, "—"},
    };
    for (const Case& c : cases) {
        VraxSimpleEditState state(threeLayers());
        state.setActiveIndex(c.index);
        EXPECT_EQ(state.movableIndex(), c.movable);
        EXPECT_EQ(state.activeLayerSummary(), QString::fromUtf8(c.summary));
        EXPECT_EQ(state.activeIndex(), c.index) << "the index is kept, not corrected";
        EXPECT_EQ(state.nudgeActive(1, 0), c.movable.has_value());
    }
}

// The edit map holds only frames that differ from the template. Going 400 to 401 and back to 400
// erases the entry instead of storing an equal frame, yet both nudges stay in the history, so one
// undo brings 401 back.
TEST(VraxSimpleEditState, NudgeIsOneUndoStepAndBackToTheOwnFrameRemovesTheEntry)
{
    VraxSimpleEditState state(threeLayers());
    state.setActiveIndex(1);
    ASSERT_TRUE(state.nudgeActive(1, 0));
    EXPECT_EQ(state.edits(), (Edits{{1, QRectF(401, 300, 100, 100)}}));
    ASSERT_TRUE(state.nudgeActive(-1, 0));
    EXPECT_TRUE(state.edits().empty());
    EXPECT_FALSE(state.isDirty());
    EXPECT_EQ(state.history().undoCount(), 2);
    EXPECT_TRUE(state.showsActionBar()) << "undo is possible";
    state.undoFromBar();
    EXPECT_EQ(state.edits(), (Edits{{1, QRectF(401, 300, 100, 100)}}));
}

TEST(VraxSimpleEditState, NudgeWithoutActiveLayerChangesNothing)
{
    VraxSimpleEditState state(threeLayers());
    EXPECT_FALSE(state.nudgeActive(10, 0));
    state.setActiveIndex(7);
    EXPECT_FALSE(state.nudgeActive(10, 0));
    EXPECT_TRUE(state.edits().empty());
    EXPECT_FALSE(state.history().canUndo());
}

TEST(VraxSimpleEditState, DragMovesTheActiveLayerInTemplateUnitsAsOneStep)
{
    VraxSimpleEditState state(threeLayers());
    state.setActiveIndex(0);
    // At half scale 30 points right and 10 up are 60 units right and 20 up.
    state.dragChanged(QSizeF(10, 0), 0.5);
    // The translation is the total since the drag began, not an increment: the result is 30 / 0.5
    // = 60 and -10 / 0.5 = -20. Adding the earlier 10 points would give 80.
    state.dragChanged(QSizeF(30, -10), 0.5);
    EXPECT_EQ(state.liveOffset(), QSizeF(60, -20));
    EXPECT_TRUE(state.isDirty());
    // The live drag counts as a changed layer before anything is recorded.
    EXPECT_EQ(state.dirtyCount(), 1);
    EXPECT_EQ(state.activeDelta(), QSizeF(60, -20));
    EXPECT_TRUE(state.edits().empty()) << "nothing is recorded before the end";
    state.dragEnded();
    EXPECT_EQ(state.edits(), (Edits{{0, QRectF(160, 80, 200, 100)}}));
    EXPECT_EQ(state.history().undoCount(), 1);
    EXPECT_EQ(state.liveOffset(), QSizeF(0, 0));
}

// Two ways for a drag to end without a history step: no layer was there to take it, or the last
// reported translation is zero, so the frame equals the one it started from.
TEST(VraxSimpleEditState, DragWithoutActiveLayerOrBackToTheStartRecordsNothing)
{
    VraxSimpleEditState state(threeLayers());
    state.dragChanged(QSizeF(40, 40), 1);
    state.dragEnded();
    EXPECT_FALSE(state.history().canUndo());
    EXPECT_EQ(state.liveOffset(), QSizeF(0, 0));

    state.setActiveIndex(0);
    state.dragChanged(QSizeF(40, 40), 1);
    state.dragChanged(QSizeF(0, 0), 1);
    state.dragEnded();
    EXPECT_FALSE(state.history().canUndo());
}

TEST(VraxSimpleEditState, SwitchingTheActiveLayerDropsTheDrag)
{
    VraxSimpleEditState state(threeLayers());
    state.setActiveIndex(0);
    state.dragChanged(QSizeF(40, 40), 1);
    // The offset belongs to the layer that was active when it was reported. If it survived the
    // switch, the dragEnded below would move layer 1 by a drag made on layer 0.
    state.setActiveIndex(1);
    EXPECT_EQ(state.liveOffset(), QSizeF(0, 0));
    state.dragEnded();
    EXPECT_TRUE(state.edits().empty());
}

TEST(VraxSimpleEditState, ResizeByCornerKeepsTheOppositeCornerAndTheMinimum)
{
    struct Case {
        Corner corner;
        QSizeF translation; // screen points
        double scale;
        QRectF start;
        QRectF expected;
    };
    // The corner opposite the dragged one stays fixed, and each side stops at 10 units. In the
    // second case the fixed corner is (150, 140) and the size would be 5 by 5; it becomes 10 by
    // 10, which puts the origin at (140, 130). The last case starts below the minimum: even a zero
    // translation widens 6 to 10, and with the right edge held at 6 the left one lands at -4,
    // outside the canvas.
    const Case cases[] = {
        {Corner::bottomRight, {50, 20}, 0.5, {100, 100, 200, 100}, {100, 100, 300, 140}},
        {Corner::topLeft, {45, 35}, 1, {100, 100, 50, 40}, {140, 130, 10, 10}},
        {Corner::topLeft, {1000, 1000}, 1, {100, 100, 50, 40}, {140, 130, 10, 10}},
        {Corner::topRight, {10, -10}, 1, {100, 100, 50, 40}, {100, 90, 60, 50}},
        {Corner::bottomLeft, {-10, 10}, 1, {100, 100, 50, 40}, {90, 100, 60, 50}},
        {Corner::bottomLeft, {0, 0}, 1, {0, 0, 6, 6}, {-4, 0, 10, 10}},
    };
    for (const Case& c : cases) {
        VraxTemplate t;
        t.size = QSizeF(1000, 1000);
        t.layers.push_back(graphicAt(c.start));
        VraxSimpleEditState state(t);
        state.setActiveIndex(0);
        state.resizeChanged(0, c.corner, c.translation, c.scale);
        // ASSERT rather than EXPECT, because the next line dereferences the optional and must not
        // run when it is empty.
        ASSERT_TRUE(state.liveResize());
        EXPECT_EQ(state.liveResize()->frame, c.expected);
        // Callers that ask for the effective frame see the resize while it is still under way.
        EXPECT_EQ(state.effectiveFrame(0), c.expected);
        state.resizeEnded();
        EXPECT_EQ(state.edits(), (Edits{{0, c.expected}}));
        EXPECT_EQ(state.history().undoCount(), 1);
        EXPECT_FALSE(state.liveResize());
    }
}

TEST(VraxSimpleEditState, ResizeIgnoresNoRoomAndLayersThatAreGone)
{
    VraxSimpleEditState state(threeLayers());
    // A scale of 0 leaves no way to turn screen points into template units, and index 9 has no
    // layer. Neither call starts a resize, so the resizeEnded that follows finds nothing to
    // record.
    state.resizeChanged(0, Corner::bottomRight, QSizeF(10, 10), 0);
    state.resizeChanged(9, Corner::bottomRight, QSizeF(10, 10), 1);
    EXPECT_FALSE(state.liveResize());
    state.resizeEnded();
    EXPECT_FALSE(state.history().canUndo());
}

TEST(VraxSimpleEditState, SaveSendsEveryEditWithTheGestureUnderWay)
{
    struct Case {
        const char* name;
        std::function<void(VraxSimpleEditState&)> act;
        // No value means that the callback must not run at all, which is different from running
        // with an empty map.
        std::optional<Edits> sent;
    };
    // The sent map joins the recorded edits with the gesture in progress, without waiting for its
    // end. A drag adds to the recorded frame: 400 + 10 + 5 = 415. A resize replaces its layer's
    // entry but starts from it: the nudge put x at 410, and 100 + 20 gives 120, while the entry of
    // layer 0 goes along unchanged. In the last case 410 - 10 is the template's own frame; a nudge
    // would have erased that entry, but a save still includes it.
    const Case cases[] = {
        {"nothing", [](VraxSimpleEditState&) {}, std::nullopt},
        {"drag only",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(1);
                s.dragChanged(QSizeF(5, 6), 1);
            },
            Edits{{1, QRectF(405, 306, 100, 100)}}},
        {"drag over an edit",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(1);
                s.nudgeActive(10, 0);
                s.dragChanged(QSizeF(5, 6), 1);
            },
            Edits{{1, QRectF(415, 306, 100, 100)}}},
        {"resize beats an edit",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(0);
                s.nudgeActive(0, 10);
                s.setActiveIndex(1);
                s.nudgeActive(10, 0);
                s.resizeChanged(1, Corner::bottomRight, QSizeF(20, 20), 1);
            },
            Edits{{0, QRectF(100, 110, 200, 100)}, {1, QRectF(410, 300, 120, 120)}}},
        {"drag back to the own frame is still sent",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(1);
                s.nudgeActive(10, 0);
                s.dragChanged(QSizeF(-10, 0), 1);
            },
            Edits{{1, QRectF(400, 300, 100, 100)}}},
    };
    for (const Case& c : cases) {
        VraxSimpleEditState state(threeLayers());
        c.act(state);
        std::optional<Edits> sent;
        // Returning true means the receiver has taken the frames. The state then forgets its
        // edits, the gesture and both history directions, since the older maps no longer describe
        // open changes.
        const bool saved = state.triggerSave([&](const Edits& frames) {
            sent = frames;
            return true;
        });
        EXPECT_EQ(sent, c.sent) << c.name;
        EXPECT_EQ(saved, c.sent.has_value()) << c.name;
        if (saved) {
            EXPECT_FALSE(state.history().canUndo()) << c.name;
            EXPECT_FALSE(state.history().canRedo()) << c.name;
            EXPECT_FALSE(state.isDirty()) << c.name;
            EXPECT_FALSE(state.showsActionBar()) << c.name;
        }
    }
}

// A callback that returns false leaves the edits, the live drag, undo and redo as they were, so
// the user can try again.
TEST(VraxSimpleEditState, RefusedSaveKeepsEverything)
{
    VraxSimpleEditState state(threeLayers());
    state.setActiveIndex(0);
    state.nudgeActive(1, 1);
    state.nudgeActive(1, 1);
    // Two nudges and one undo leave one step on each side of the history. The drag that follows
    // does not clear the redo step, because it records nothing before its end.
    state.undoFromBar();
    state.dragChanged(QSizeF(3, 0), 1);
    const Edits before = state.edits();
    int calls = 0;
    EXPECT_FALSE(state.triggerSave([&](const Edits&) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(state.edits(), before);
    EXPECT_EQ(state.history().undoCount(), 1);
    EXPECT_EQ(state.history().redoCount(), 1);
    EXPECT_EQ(state.liveOffset(), QSizeF(3, 0));
    // Edits and a drag are still pending here, so the false result comes from the missing callback
    // and not from having nothing to send.
    EXPECT_FALSE(state.triggerSave({})) << "no callback, no save";
}

TEST(VraxSimpleEditState, ResetAllIsUndoable)
{
    VraxSimpleEditState state(threeLayers());
    state.setActiveIndex(0);
    state.nudgeActive(5, 0);
    state.setActiveIndex(1);
    state.nudgeActive(0, 5);
    // This is a copy taken before the drag, so it holds the two nudges only. The reset drops the
    // drag for good and clears both entries in one step, and a single undo restores them.
    const Edits before = state.edits();
    state.dragChanged(QSizeF(9, 9), 1);
    state.resetAll();
    EXPECT_TRUE(state.edits().empty());
    EXPECT_EQ(state.liveOffset(), QSizeF(0, 0));
    state.undoFromBar();
    EXPECT_EQ(state.edits(), before);
}

TEST(VraxSimpleEditState, OnlyTheLastFiftyChangesCanBeUndone)
{
    VraxSimpleEditState state(threeLayers());
    state.setActiveIndex(0);
    // Each nudge stores the map from before it: first the empty one, then x = 101 up to 150. With
    // 51 maps and room for 50 the empty one is lost, so undoing everything ends at x = 101 instead
    // of the template's 100.
    for (int i = 0; i < 51; ++i)
        state.nudgeActive(1, 0);
    EXPECT_EQ(state.history().undoCount(), 50);
    while (state.history().canUndo())
        state.undoFromBar();
    EXPECT_EQ(state.edits(), (Edits{{0, QRectF(101, 100, 200, 100)}})) << "the oldest map was dropped";
}

// The return value tells the caller whether the key press did something: it is false on an empty
// history and again once the single redo step is used up.
TEST(VraxSimpleEditState, KeyboardUndoAnswersWhetherItTookAStep)
{
    VraxSimpleEditState state(threeLayers());
    EXPECT_FALSE(state.undoFromKeyboard());
    EXPECT_FALSE(state.redoFromKeyboard());
    state.setActiveIndex(0);
    state.nudgeActive(1, 0);
    state.dragChanged(QSizeF(7, 0), 1);
    EXPECT_TRUE(state.undoFromKeyboard());
    EXPECT_EQ(state.liveOffset(), QSizeF(7, 0)) << "the keyboard leaves the drag alone";
    EXPECT_TRUE(state.redoFromKeyboard());
    EXPECT_FALSE(state.redoFromKeyboard());
}

TEST(VraxSimpleEditState, KeyboardEditsDuringAPointerGestureAreKept)
{
    // A nudge during a drag: the drag's end builds on it.
    VraxSimpleEditState dragging(threeLayers());
    dragging.setActiveIndex(0);
    dragging.dragChanged(QSizeF(10, 0), 1);
    // The nudge records y = 101 at once while the drag of 10 stays live. The drag's end adds its
    // offset to the current frame and not to one remembered from its start, which gives (110,
    // 101).
    dragging.nudgeActive(0, 1);
    dragging.dragEnded();
    EXPECT_EQ(dragging.edits(), (Edits{{0, QRectF(110, 101, 200, 100)}}));

    // A nudge during a corner resize moves the resize along.
    VraxSimpleEditState resizing(threeLayers());
    resizing.setActiveIndex(0);
    resizing.resizeChanged(0, Corner::bottomRight, QSizeF(20, 0), 1);
    resizing.nudgeActive(5, 0);
    EXPECT_EQ(resizing.liveResize()->frame, QRectF(105, 100, 220, 100));
    // The translation again counts from the start of the gesture, so the width is 200 + 30 = 230,
    // not 220 + 30. The start frame has moved along with the nudge, which keeps x at 105.
    resizing.resizeChanged(0, Corner::bottomRight, QSizeF(30, 0), 1);
    resizing.resizeEnded();
    EXPECT_EQ(resizing.edits(), (Edits{{0, QRectF(105, 100, 230, 100)}}));
    // One step for the nudge and one for the whole resize.
    EXPECT_EQ(resizing.history().undoCount(), 2);

    // Undo from the keyboard would be overwritten by the resize's release: it is not taken.
    resizing.resizeChanged(0, Corner::bottomRight, QSizeF(1, 0), 1);
    EXPECT_FALSE(resizing.undoFromKeyboard());
    resizing.resizeEnded();
}

TEST(VraxSimpleEditState, DirtyCountAndCountNote)
{
    struct Case {
        const char* name;
        std::function<void(VraxSimpleEditState&)> act;
        int dirtyCount;
        std::optional<QString> note;
        const char* delta;
    };
    // The count covers recorded entries plus a live gesture on a layer that has no entry yet. The
    // note is left out when the only change is on the active layer, whose delta is shown anyway,
    // and it uses the singular for one layer. The delta is the distance of the origin from the
    // template's frame, so a resize at the bottom right corner counts as a change but shows 0, 0.
    const Case cases[] = {
        {"drag on an unedited active layer",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(1);
                s.dragChanged(QSizeF(12, -4), 1);
            },
            1, std::nullopt, "Δ image slot: 12, -4 px"},
        {"one edit on the active layer",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(1);
                s.nudgeActive(12, -4);
            },
            1, std::nullopt, "Δ image slot: 12, -4 px"},
        {"one edit on another layer",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(0);
                s.nudgeActive(1, 0);
                s.setActiveIndex(1);
            },
            1, QStringLiteral("(1 layer edited)"), "Δ image slot: 0, 0 px"},
        {"another layer edited and a drag on the active one",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(0);
                s.nudgeActive(1, 0);
                s.setActiveIndex(1);
                s.dragChanged(QSizeF(2, 0), 1);
            },
            2, QStringLiteral("(2 layers edited)"), "Δ image slot: 2, 0 px"},
        {"edits but no active layer",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(0);
                s.nudgeActive(1, 0);
                s.setActiveIndex(std::nullopt);
            },
            1, QStringLiteral("(1 layer edited)"), "Δ —: 0, 0 px"},
        {"a resize keeping the corner leaves the delta",
            [](VraxSimpleEditState& s) {
                s.setActiveIndex(0);
                s.resizeChanged(0, Corner::bottomRight, QSizeF(30, 30), 1);
            },
            1, std::nullopt, "Δ graphic: 0, 0 px"},
    };
    for (const Case& c : cases) {
        VraxSimpleEditState state(threeLayers());
        c.act(state);
        EXPECT_EQ(state.dirtyCount(), c.dirtyCount) << c.name;
        EXPECT_EQ(state.countNote(), c.note) << c.name;
        EXPECT_EQ(state.deltaLabel(), QString::fromUtf8(c.delta)) << c.name;
    }
}

// The template already lacks the layer when layerRemoved is called, and setTemplate alone leaves
// the edits untouched. Index 1 loses its entry and index 2 becomes 1, as does the active index.
// Calling layerRemoved for the active layer itself clears the selection.
TEST(VraxSimpleEditState, RemovedLayersTakeTheirEditsAlongAndLaterOnesMoveDown)
{
    VraxSimpleEditState state(threeLayers());
    for (int i : {0, 1, 2}) {
        state.setActiveIndex(i);
        state.nudgeActive(0, 1);
    }
    VraxTemplate smaller = threeLayers();
    smaller.layers.erase(smaller.layers.begin() + 1);
    state.setTemplate(smaller);
    state.layerRemoved(1);
    // The moved entry keeps its height of 6, since nudging does not apply the minimum size of a
    // resize.
    EXPECT_EQ(state.edits(), (Edits{{0, QRectF(100, 101, 200, 100)}, {1, QRectF(0, 1, 50, 6)}}));
    EXPECT_EQ(state.activeIndex(), 1) << "the active layer follows its layer";
    state.layerRemoved(1);
    EXPECT_EQ(state.activeIndex(), std::nullopt);
    EXPECT_FALSE(state.history().canUndo()) << "older maps carry the old indices";
}

TEST(VraxSimpleEditState, CanvasGeometry)
{
    // The scale is the smaller of the two ratios, here 500 / 2000 = 0.25 against 0.5, so the paper
    // fits both ways. It is then centred: 500 of 1000 points are used, leaving 250 on the left.
    // Small templates are enlarged by the same rule, 100 by 50 growing by 4.
    EXPECT_DOUBLE_EQ(VraxSimpleEditState::canvasScale({1000, 500}, {2000, 2000}), 0.25);
    EXPECT_EQ(VraxSimpleEditState::paperRect({1000, 500}, {2000, 2000}), QRectF(250, 0, 500, 500));
    EXPECT_EQ(VraxSimpleEditState::paperRect({400, 400}, {100, 50}), QRectF(0, 100, 400, 200));
    // An empty side gives scale 0 instead of a division by zero, and resizeChanged ignores that
    // value.
    EXPECT_EQ(VraxSimpleEditState::canvasScale({400, 400}, {0, 500}), 0);
    // A negative width is normalized before scaling: x from 10 to 6 with width 4, then everything
    // times 2.
    EXPECT_EQ(VraxSimpleEditState::scaled(QRectF(10, 10, -4, 6), 2), QRectF(12, 20, 8, 12));
}

TEST(VraxSimpleEditState, TapsGoToTheTopmostLayerInStableZOrder)
{
    VraxTemplate t;
    t.size = QSizeF(100, 100);
    t.layers.push_back(graphicAt({0, 0, 50, 50}, 3));
    t.layers.push_back(graphicAt({10, 10, 50, 50}, 3)); // same z, later: on top
    t.layers.push_back(graphicAt({0, 0, 100, 100}, 1));
    VraxSimpleEditState state(t);
    // Lowest z comes first and equal z keeps the vector order, so 0 is drawn before 1. Taps search
    // from the other end: (20, 20) lies in all three layers and goes to 1, while (90, 90) is
    // covered by 2 alone.
    EXPECT_EQ(state.drawingOrder(), (std::vector<int>{2, 0, 1}));
    EXPECT_EQ(state.layerAt({20, 20}, 1), 1);
    EXPECT_EQ(state.layerAt({5, 5}, 1), 0);
    EXPECT_EQ(state.layerAt({90, 90}, 1), 2);
    EXPECT_EQ(state.layerAt({40, 40}, 2), 1) << "at scale 2 the point is unit (20, 20)";
}

TEST(VraxSimpleEditState, ActiveIndexChangesAreAnnounced)
{
    VraxSimpleEditState state(threeLayers());
    QSignalSpy spy(&state, &VraxSimpleEditState::activeIndexChanged);
    state.setActiveIndex(2);
    state.setActiveIndex(2);
    state.setActiveIndex(std::nullopt);
    // Setting 2 a second time is no change and stays silent; the first selection and the clearing
    // are the two signals.
    EXPECT_EQ(spy.count(), 2);
}

} // namespace
