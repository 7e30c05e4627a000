/*
 * Drives the layer editor's state object without any window, on small templates built in memory,
 * and checks the frames, undo steps and callbacks it leaves behind. An edit starts with a
 * selection, goes through nudges or a pointer gesture, and becomes a committed frame with an undo
 * step. A save hands the committed frames to the host by layer index, and the state forgets them
 * only when the host reports success. Layers are identified by position alone, which is why
 * selection and edits can outlast a replaced template until a new template identity clears the
 * edits.
 */
#include "templates/VraxLayerEditorState.h"

#include "support/TemplateTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Only the frame and the z-index matter to these tests; the other values just make a complete
// layer.
VraxLayer graphicAt(const QRectF& frame, std::int64_t z = 0)
{
    return VraxGraphicLayer{frame, z, QStringLiteral("a/b.png"), VraxGravity::fill, false, false};
}

/// Three layers on a 1000 x 500 paper.
VraxTemplate threeLayers()
{
    VraxTemplate t;
    t.size = {1000, 500};
    t.layers = {graphicAt({0, 0, 100, 100}), graphicAt({100, 50, 200, 100}), graphicAt({10, 10, 50, 40})};
    return t;
}

QUuid idOf(int index)
{
    return VraxLayerHandle::deterministicID(index);
}

TEST(VraxLayerHandleTest, IdentifiersFollowThePositionAlone)
{
    EXPECT_EQ(idOf(0), QUuid::fromString(QStringLiteral("00000000-0000-0000-0000-000000000000")));
    EXPECT_TRUE(idOf(0).isNull()); // index 0 is the all-zero identifier
    // The index is stored with its lowest byte first: 258 is 0x0102 and gives the bytes 02 01. A
    // negative index is widened to eight bytes, so -1 fills the first eight with ff and leaves the
    // rest zero.
    EXPECT_EQ(idOf(1).toString(QUuid::WithoutBraces), QStringLiteral("01000000-0000-0000-0000-000000000000"));
    EXPECT_EQ(idOf(258).toString(QUuid::WithoutBraces), QStringLiteral("02010000-0000-0000-0000-000000000000"));
    EXPECT_EQ(idOf(-1).toString(QUuid::WithoutBraces), QStringLiteral("ffffffff-ffff-ffff-0000-000000000000"));

    // Two templates of equal length give equal handles position by position.
    VraxTemplate other = threeLayers();
    // Type, frame, z-index and key all differ from the layer it replaces, yet its handle must be
    // the same.
    other.layers[1] = VraxImageLayer{{1, 2, 3, 4}, 9, QStringLiteral("image1"), QString()};
    const auto a = vraxLayerHandles(threeLayers());
    const auto b = vraxLayerHandles(other);
    ASSERT_EQ(a.size(), 3u);
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].index, static_cast<int>(i));
    }
}

TEST(VraxLayerEditorStateTest, SelectingIndexZeroIsNotNoSelection)
{
    VraxLayerEditorState state(threeLayers());
    std::vector<std::optional<int>> told;
    state.setSelectionCallback([&](const std::optional<VraxLayerHandle>& h) {
        // Records the index of the announced layer, or nothing when the selection names no layer.
        told.push_back(h ? std::optional<int>(h->index) : std::nullopt);
    });
    EXPECT_FALSE(state.selection().has_value());
    // The identifier of layer 0 is a null QUuid. An absent selection must therefore be told by the
    // empty optional; testing the identifier with isNull would make the first layer impossible to
    // select.
    state.setSelection(idOf(0));
    ASSERT_TRUE(state.selectedHandle().has_value());
    EXPECT_EQ(state.selectedHandle()->index, 0);
    state.setSelection(idOf(0)); // no change, no call
    state.setSelection(std::nullopt);
    state.setSelection(idOf(7)); // names no layer of this template
    // Three calls for four changes of value: layer 0, then the cleared selection, then identifier
    // 7, which is a change but resolves to no layer. Selecting layer 0 a second time is not
    // announced.
    EXPECT_EQ(told, (std::vector<std::optional<int>>{0, std::nullopt, std::nullopt}));
    EXPECT_TRUE(state.nudgeSelected(1, 0)); // taken, though nothing moves
    EXPECT_EQ(state.history().undoCount(), 0);
}

TEST(VraxLayerEditorStateTest, HostOwnedSelectionIsReadAndWrittenThroughItsBinding)
{
    VraxLayerEditorState state(threeLayers());
    std::optional<QUuid> hostSelection = idOf(2);
    int calls = 0;
    state.setSelectionCallback([&](const auto&) { ++calls; });
    // From here the host's variable holds the selection, and the state reads and writes it through
    // these two functions. Both capture locals by reference, so the variable must outlive their
    // use.
    state.setSelectionBinding(VraxLayerSelectionBinding{
        [&] { return hostSelection; }, [&](const std::optional<QUuid>& id) { hostSelection = id; }});
    EXPECT_EQ(state.selectedHandle()->index, 2);
    EXPECT_EQ(calls, 0); // the starting value is no change

    state.setSelection(idOf(1));
    EXPECT_EQ(hostSelection, idOf(1));
    EXPECT_EQ(calls, 1);
    hostSelection = idOf(0); // the host changes its own value
    // The state cannot see the host change its own variable until it is told to look. It then
    // compares with the value last announced, so a second look without a change stays silent.
    state.noticeSelection();
    EXPECT_EQ(calls, 2);
    state.noticeSelection();
    EXPECT_EQ(calls, 2);
}

// Each row: what happens, and the frames and undo count it leaves.
struct EditCase {
    const char* name;
    std::function<void(VraxLayerEditorState&)> act;
    QRectF frame1; // layer 1 afterwards
    // Steps that can be undone, which may exceed the number of edited layers.
    int undoCount;
    // Layers whose frame now differs from the template. A layer moved back to its own frame is not
    // counted, even though its steps remain in the history.
    int editCount;
};

class VraxLayerEditsTest : public ::testing::TestWithParam<EditCase> { };

TEST_P(VraxLayerEditsTest, LeavesTheExpectedFramesAndUndoSteps)
{
    VraxLayerEditorState state(threeLayers());
    // Every row starts from layer 1 selected at (100, 50) with size 200 x 100, so the expected
    // frames can be read against that.
    state.setSelection(idOf(1));
    GetParam().act(state);
    const auto h = *state.handle(idOf(1));
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(h), GetParam().frame1))
        << state.currentFrame(h).x() << "," << state.currentFrame(h).y() << " " << state.currentFrame(h).width() << "x"
        << state.currentFrame(h).height();
    EXPECT_EQ(state.history().undoCount(), GetParam().undoCount);
    EXPECT_EQ(state.editCount(), GetParam().editCount);
}

const auto handleOf = [](VraxLayerEditorState& s, int i) { return *s.handle(idOf(i)); };

// The rows keep history and edits apart. Two nudges of one layer are two steps but one edited
// layer; a nudge and its opposite are two steps and no edit. A reset that changes nothing adds no
// step. Reverting everything is a single step, so one undo brings back both layer 1 at x 105 and
// the move of layer 0, which gives an edit count of 2.
INSTANTIATE_TEST_SUITE_P(Table, VraxLayerEditsTest,
    ::testing::Values(EditCase{"LeftArrow", [](auto& s) { s.nudgeSelected(-1, 0); }, {99, 50, 200, 100}, 1, 1},
        EditCase{"ShiftRightThenUp",
            [](auto& s) {
                s.nudgeSelected(10, 0);
                s.nudgeSelected(0, -1);
            },
            {110, 49, 200, 100}, 2, 1},
        EditCase{"NoSelectionMovesNothing",
            [](auto& s) {
                s.setSelection(std::nullopt);
                EXPECT_FALSE(s.nudgeSelected(-1, 0));
            },
            {100, 50, 200, 100}, 0, 0},
        EditCase{"NudgeBackIsAnEntryButNotDirty",
            [](auto& s) {
                s.nudgeSelected(1, 0);
                s.nudgeSelected(-1, 0);
            },
            {100, 50, 200, 100}, 2, 0},
        EditCase{
            "FractionOfAUnitIsAnEdit", [](auto& s) { s.nudgeSelected(1e-9, 0); }, {100 + 1e-9, 50, 200, 100}, 1, 1},
        EditCase{"ResetLayerIsOneStep",
            [](auto& s) {
                s.nudgeSelected(5, 5);
                s.resetLayer(handleOf(s, 1));
            },
            {100, 50, 200, 100}, 2, 0},
        EditCase{"ResetOfAnUneditedLayerAddsNothing", [](auto& s) { s.resetLayer(handleOf(s, 0)); },
            {100, 50, 200, 100}, 0, 0},
        EditCase{"RevertAllWithoutEditsAddsNothing", [](auto& s) { s.resetAll(); }, {100, 50, 200, 100}, 0, 0},
        EditCase{"RevertAllIsUndoneByOneUndo",
            [](auto& s) {
                s.nudgeSelected(5, 0);
                s.setSelection(idOf(0));
                s.nudgeSelected(0, 5);
                s.resetAll();
                EXPECT_EQ(s.editCount(), 0);
                s.undo();
            },
            {105, 50, 200, 100}, 2, 2},
        EditCase{"UndoThenRedo",
            [](auto& s) {
                s.nudgeSelected(3, 0);
                EXPECT_TRUE(s.undo());
                EXPECT_FALSE(s.undo());
                EXPECT_TRUE(s.redo());
                EXPECT_FALSE(s.redo());
            },
            {103, 50, 200, 100}, 1, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VraxLayerEditorStateTest, OnlyTheLastFiftyChangesCanBeUndone)
{
    VraxLayerEditorState state(threeLayers());
    state.setSelection(idOf(0));
    for (int i = 0; i < 51; ++i)
        state.nudgeSelected(1, 0);
    EXPECT_EQ(state.history().undoCount(), 50);
    // Undo returns false once the history is empty, which ends the loop. Of 51 nudges the oldest
    // has been dropped, so 50 undos lead from x 51 back to x 1, not to 0.
    while (state.undo()) { }
    // The first step is gone: the layer stays one unit right.
    EXPECT_EQ(state.currentFrame(handleOf(state, 0)).x(), 1);
}

TEST(VraxLayerEditorStateTest, SaveSendsCommittedEntriesByIndexAndClearsOnSuccessOnly)
{
    VraxLayerEditorState state(threeLayers());
    std::vector<std::map<int, QRectF>> sent;
    bool answer = false;
    state.setSaveCallback([&](const std::map<int, QRectF>& edits) {
        sent.push_back(edits);
        // Stands for the host's answer to a save and is changed during the test to try a refusal
        // first and a success later.
        return answer;
    });
    state.setSelection(idOf(2));
    state.nudgeSelected(1, 0);
    state.nudgeSelected(-1, 0); // back on its own frame: still sent
    state.setSelection(idOf(0));
    state.nudgeSelected(0, 10);
    // A gesture in progress is not part of a save.
    state.setSelection(idOf(1));
    state.updateGesture(handleOf(state, 1), std::nullopt, {50, 0}, 1);

    state.triggerSave();
    ASSERT_EQ(sent.size(), 1u);
    // Layers 2 and 0 have committed entries. The map is keyed by index, and the 50 units that
    // layer 1 has travelled in the open gesture are missing from it.
    EXPECT_EQ(sent[0].size(), 2u);
    EXPECT_TRUE(vraxSameFrame(sent[0].at(0), {0, 10, 100, 100}));
    EXPECT_TRUE(vraxSameFrame(sent[0].at(2), {10, 10, 50, 40}));
    EXPECT_EQ(state.history().undoCount(), 3); // refused: everything stays

    state.cancelGesture();
    answer = true;
    // Undoing layer 0's nudge leaves something to redo, so the successful save below is seen to
    // empty the redo side as well as the undo side.
    state.undo();
    state.triggerSave();
    EXPECT_EQ(state.history().undoCount(), 0);
    EXPECT_EQ(state.history().redoCount(), 0);
    EXPECT_TRUE(state.committed().frames.empty());

    // With nothing to save the host is still asked, with an empty map.
    state.triggerSave();
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_TRUE(sent[2].empty());
}

TEST(VraxLayerEditorStateTest, EntriesOfLayersAShorterTemplateLacksAreIgnored)
{
    VraxLayerEditorState state(threeLayers());
    int saves = 0;
    std::map<int, QRectF> last;
    state.setSaveCallback([&](const auto& edits) {
        ++saves;
        last = edits;
        return false;
    });
    state.setSelection(idOf(2));
    state.nudgeSelected(5, 0);
    VraxTemplate shorter = threeLayers();
    shorter.layers.pop_back();
    state.setTemplate(shorter);
    // The entry for layer 2 still exists, but no layer of the shorter template has that index. It
    // counts as no edit and is left out of the save.
    EXPECT_FALSE(state.hasAnyEdits());
    EXPECT_EQ(state.selection(), idOf(2)); // kept, but names nothing
    EXPECT_FALSE(state.selectedHandle().has_value());
    // The key press is accepted because something is selected, but there is no frame to move, so
    // the undo count stays at 1.
    EXPECT_TRUE(state.nudgeSelected(1, 0));
    EXPECT_EQ(state.history().undoCount(), 1);
    state.triggerSave();
    EXPECT_TRUE(last.empty());

    // The same positions of a replaced template keep their edits.
    state.setTemplate(threeLayers());
    // The entry was skipped and not deleted, so it counts again as soon as a layer stands at index
    // 2.
    EXPECT_EQ(state.editCount(), 1);
}

TEST(VraxLayerEditorStateTest, NudgeStartsFromTheFrameOfAReplacedTemplate)
{
    VraxLayerEditorState state(threeLayers());
    state.setSelection(idOf(1));
    VraxTemplate reloaded = threeLayers();
    reloaded.layers[1] = graphicAt({400, 300, 20, 20});
    state.setTemplate(reloaded);
    // Layer 1 has no edit of its own, so the nudge must start from the new template's frame: 300 +
    // 1 = 301. A frame remembered from the old template would bring the layer back to y 51.
    state.nudgeSelected(0, 1);
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(handleOf(state, 1)), {400, 301, 20, 20}));
}

TEST(VraxLayerEditorStateTest, NewIdentityStartsAfreshButKeepsTheSelection)
{
    VraxLayerEditorState state(threeLayers());
    state.setTemplateIdentity(QStringLiteral("/t/a.xml"));
    state.setSelection(idOf(1));
    state.nudgeSelected(1, 1);
    state.undo();
    // A new change after an undo discards what could be redone, so exactly one step remains.
    state.nudgeSelected(2, 2);
    state.setTemplateIdentity(QStringLiteral("/t/a.xml")); // same: nothing happens
    EXPECT_EQ(state.history().undoCount(), 1);

    state.updateGesture(handleOf(state, 1), std::nullopt, {30, 0}, 1);
    ASSERT_TRUE(state.gestureActive());
    // The identity changes in the middle of a gesture. The gesture, its start frame, the edits and
    // both history directions are dropped together, since they belong to the previous template.
    // The selection is kept because it names a position.
    state.setTemplateIdentity(QStringLiteral("/t/b.xml"));
    EXPECT_FALSE(state.gestureActive());
    EXPECT_FALSE(state.dragStartFrame().has_value());
    EXPECT_EQ(state.history().undoCount(), 0);
    EXPECT_EQ(state.history().redoCount(), 0);
    EXPECT_FALSE(state.hasAnyEdits());
    EXPECT_EQ(state.selection(), idOf(1));
    state.endGesture(); // the abandoned gesture's end records nothing
    EXPECT_EQ(state.history().undoCount(), 0);
}

TEST(VraxLayerEditorStateTest, AGestureIsOneUndoStepFromItsStartFrame)
{
    VraxLayerEditorState state(threeLayers());
    state.setSelection(idOf(1));
    const auto h = handleOf(state, 1);
    // At scale 0.5 a travel of (30, -10) points is (60, -20) units.
    for (const QPointF travel : {QPointF(4, 0), QPointF(20, -4), QPointF(30, -10)})
        state.updateGesture(h, std::nullopt, travel, 0.5);
    EXPECT_TRUE(vraxSameFrame(*state.dragStartFrame(), {100, 50, 200, 100}));
    EXPECT_EQ(state.editCount(), 1); // already counted while the pointer is down
    // While the gesture runs its frame is kept apart from the committed ones; ending the gesture
    // commits it as one step, however many updates came before.
    EXPECT_TRUE(state.committed().frames.empty());
    state.endGesture();
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(h), {160, 30, 200, 100}));
    EXPECT_EQ(state.history().undoCount(), 1);
    state.undo();
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(h), {100, 50, 200, 100}));

    // Back onto the layer's own frame: an entry and a step, yet not dirty.
    state.updateGesture(h, std::nullopt, {10, 0}, 1);
    state.updateGesture(h, std::nullopt, {0, 0}, 1);
    state.endGesture();
    EXPECT_EQ(state.history().undoCount(), 1);
    EXPECT_EQ(state.history().redoCount(), 0);
    EXPECT_FALSE(state.hasAnyEdits());

    // With no scale nothing is written, so nothing is recorded.
    state.updateGesture(h, std::nullopt, {10, 0}, 0);
    // A travel cannot be divided by a scale of 0, so the update is ignored and ending the gesture
    // leaves the count at 1.
    state.endGesture();
    EXPECT_EQ(state.history().undoCount(), 1);
}

TEST(VraxLayerEditorStateTest, ResizeFromTheTopLeftStopsAtTheMinimumWithoutMovingTheFarCorner)
{
    VraxTemplate t = threeLayers();
    t.layers[0] = graphicAt({100, 100, 50, 40});
    VraxLayerEditorState state(t);
    state.setSelection(idOf(0));
    // Moving the corner by (45, 35) would leave 5 x 5 units. The size stops at 10 x 10, and the
    // origin is worked back from the fixed corner at (150, 140), giving (140, 130).
    state.updateGesture(handleOf(state, 0), ResizeCorner::topLeft, {45, 35}, 1);
    state.endGesture();
    const QRectF f = state.currentFrame(handleOf(state, 0));
    EXPECT_TRUE(vraxSameFrame(f, {140, 130, 10, 10}));
    EXPECT_EQ(f.bottomRight(), QPointF(150, 140));
}

// A keyboard edit made while the pointer is down is not wiped out when the
// gesture ends.
TEST(VraxLayerEditorStateTest, KeyboardEditsDuringAGestureAreKept)
{
    VraxLayerEditorState state(threeLayers());
    state.setSelection(idOf(2));
    state.nudgeSelected(0, 7); // layer 2 edited before the gesture
    state.setSelection(idOf(1));
    const auto h = handleOf(state, 1);

    state.updateGesture(h, std::nullopt, {10, 0}, 1);
    // The open gesture is not in the history yet, so undo reaches the last committed step, which
    // is layer 2's nudge.
    EXPECT_TRUE(state.undo()); // undoes layer 2's edit mid-gesture
    EXPECT_TRUE(state.nudgeSelected(0, 10)); // the dragged layer goes down 10
    state.updateGesture(h, std::nullopt, {20, 0}, 1);
    // The nudge and the pointer travel add up: 100 + 20 across and 50 + 10 down. A position worked
    // out from the frame at the press alone would lose the 10 units down.
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(h), {120, 60, 200, 100}));
    state.endGesture();

    EXPECT_TRUE(vraxSameFrame(state.currentFrame(h), {120, 60, 200, 100}));
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(handleOf(state, 2)), {10, 10, 50, 40}));
    // The nudge and the drag end up as one step, so a single undo returns the layer to where it
    // was before the pointer went down.
    EXPECT_EQ(state.history().undoCount(), 1);
    state.undo();
    EXPECT_TRUE(vraxSameFrame(state.currentFrame(h), {100, 50, 200, 100}));
}

TEST(VraxLayerEditorStateTest, LayersSortByZWithFileOrderBetweenEquals)
{
    VraxTemplate t;
    t.size = {10, 10};
    t.layers = {graphicAt({}, 5), graphicAt({}, 1), graphicAt({}, 5), graphicAt({}, -3)};
    VraxLayerEditorState state(t);
    auto indices = [](const std::vector<VraxLayerHandle>& hs) {
        std::vector<int> out;
        for (const auto& h : hs)
            out.push_back(h.index);
        return out;
    };
    // The flag picks the direction: ascending here gives -3, 1, 5, 5. Descending is not simply
    // this list reversed, because layers 0 and 2 share z 5 and keep their file order both ways.
    EXPECT_EQ(indices(state.handlesByZ(false)), (std::vector<int>{3, 1, 0, 2}));
    EXPECT_EQ(indices(state.handlesByZ(true)), (std::vector<int>{0, 2, 1, 3}));
}

} // namespace
