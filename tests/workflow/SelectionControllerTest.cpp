// The capture screen's selection and its actions over a table of
// sequences: each change is announced once made, a photo on its way is not
// offered, and each action hands on exactly the photos selected.
#include "workflow/SelectionController.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace {

const QUuid kA = QUuid::createUuid();
const QUuid kB = QUuid::createUuid();
/// Listed from the camera's copy, not stored yet.
const QUuid kArriving = QUuid::createUuid();

/// What a listener reads at an announcement, and what the actions were handed.
struct Seen {
    bool selecting = false;
    QSet<QUuid> ids = {};
    friend bool operator==(const Seen&, const Seen&) = default;
};

// Plays the rest of the capture screen: it hands the controller callbacks that record what they
// are given, and it listens to the controller's signals. The callbacks capture this and write to
// the members above the controller, so those must stay declared before it to be alive as long as
// it is.
struct Screen {
    bool alertUp = false;
    /// Photos that stay when deleted; photos Keep cannot take now.
    QSet<QUuid> stuck;
    std::vector<std::pair<QSet<QUuid>, QString>> reassigned;
    std::vector<QSet<QUuid>> removed;
    std::vector<QSet<QUuid>> kept;
    /// Selection mode as the delete found it.
    std::optional<bool> selectingAtRemoval;
    std::vector<Seen> seen;
    std::vector<QString> failures;
    // The callbacks are matched by position: is a photo on its way, raise or lower the alert, one
    // that does nothing here, reassign, delete, keep.
    SelectionController selection{
        {[](const QUuid& id) { return id == kArriving; }, [this](bool raised) { alertUp = raised; }, [] {},
            [this](const QSet<QUuid>& ids, const QString& code) { reassigned.emplace_back(ids, code); },
            [this](const QSet<QUuid>& ids) {
                selectingAtRemoval = selection.isSelecting();
                removed.push_back(ids);
                // The result is the number of photos that stayed. Deleting {kA, kB} with kB stuck
                // gives 1, which the controller turns into one failure message.
                return int((ids & stuck).size());
            },
            [this](const QSet<QUuid>& ids) {
                // One stuck photo refuses the whole set, and nothing is recorded. The controller
                // must then stay in selection mode with its selection as it was.
                if (ids.isEmpty() || ids.intersects(stuck))
                    return false;
                kept.push_back(ids);
                return true;
            }}};

    Screen()
    {
        // The state is copied while the signal is being emitted, so an announcement made before
        // its change would record the old state and fail the comparison with the row.
        QObject::connect(&selection, &SelectionController::selectionChanged, [this] {
            seen.push_back({selection.isSelecting(), selection.ids()});
        });
        QObject::connect(&selection, &SelectionController::selectionActionFailed,
            [this](const QString& message) { failures.push_back(message); });
    }
};

using Step = std::function<void(Screen&)>;

// Turns a controller method without arguments into a step, so that a row can list it by name.
Step call(void (SelectionController::*operation)())
{
    return [operation](Screen& s) { (s.selection.*operation)(); };
}
Step pick(const QUuid& id, bool on = true)
{
    return [id, on](Screen& s) { s.selection.setSelected(id, on); };
}
Step mode(bool on)
{
    return [on](Screen& s) { s.selection.setSelecting(on); };
}
Step field(const char* text)
{
    return [text](Screen& s) { s.selection.setRenameBasecode(QString::fromUtf8(text)); };
}
// Changes only what the screen's callbacks answer, so it adds no announcement: mode, two picks,
// stuck and remove make 4, not 5.
Step stuck(const QUuid& id)
{
    return [id](Screen& s) { s.stuck.insert(id); };
}
const Step clear = call(&SelectionController::clearSelection);
const Step reassign = call(&SelectionController::requestReassign);
const Step rename = call(&SelectionController::renameSelected);
const Step remove = call(&SelectionController::deleteSelected);
const Step keep = call(&SelectionController::moveSelectedToUpload);
const Step aLeft = [](Screen& s) { s.selection.forget({kA}); };

// Rows are filled in by position. A row may stop after the last value that differs from its
// default, but it needs {} for each default it skips before that.
struct Case {
    const char* name;
    std::vector<Step> steps;
    /// The selection after the steps; the last announcement showed it.
    Seen now;
    // Counts the whole sequence. Asking to reassign, typing in the field and a refused pick add
    // none; an action that ends the mode adds one, though it also empties the selection. So mode,
    // two picks, reassign, field and rename make 4.
    int announcements;
    std::vector<std::pair<QSet<QUuid>, QString>> reassigned = {};
    std::vector<QSet<QUuid>> removed = {};
    std::vector<QSet<QUuid>> kept = {};
    bool alertUp = false;
    // The text left in the field at the end. Opening the alert empties it, so "OLD" becomes "",
    // while a rename that went through leaves "ZZ9" there.
    QString field = {};
    int failures = 0;
};

TEST(SelectionController, EachActionTakesTheSelectionAndAnnouncesOnceMade)
{
    const std::vector<Case> cases = {
        {"selection mode with two photos", {mode(true), pick(kA), pick(kB)}, {true, {kA, kB}}, 3},
        {"a photo on its way is not offered", {mode(true), pick(kArriving)}, {true, {}}, 1},
        {"a photo deselected", {mode(true), pick(kA), pick(kB), pick(kA, false)}, {true, {kB}}, 4},
        {"cleared, still selecting", {mode(true), pick(kA), clear}, {true, {}}, 3},
        {"the mode ended", {mode(true), pick(kA), mode(false)}, {false, {}}, 3},
        {"a photo that left the session", {mode(true), pick(kA), pick(kB), aLeft}, {true, {kB}}, 4},
        {"reassign asks with an empty field", {mode(true), pick(kA), field("OLD"), reassign}, {true, {kA}}, 2, {}, {},
            {}, true},
        {"the field drops white space as typed", {mode(true), pick(kA), reassign, field(" N 9\n9 ")}, {true, {kA}}, 2,
            {}, {}, {}, true, "N99"},
        {"reassign with an empty field changes nothing", {mode(true), pick(kA), reassign, field(" \t"), rename},
            {true, {kA}}, 2},
        {"reassign hands on the selection and the code",
            {mode(true), pick(kA), pick(kB), reassign, field("ZZ9"), rename}, {false, {}}, 4, {{{kA, kB}, "ZZ9"}}, {},
            {}, false, "ZZ9"},
        {"delete hands on the selection", {mode(true), pick(kA), remove}, {false, {}}, 3, {}, {{kA}}},
        {"a delete that leaves a photo says so", {mode(true), pick(kA), pick(kB), stuck(kB), remove}, {false, {}}, 4,
            {}, {{kA, kB}}, {}, false, {}, 1},
        {"keep hands on the selection", {mode(true), pick(kA), pick(kB), keep}, {false, {}}, 4, {}, {}, {{kA, kB}}},
        {"keep of photos another action holds stays in the mode", {mode(true), pick(kA), stuck(kA), keep}, {true, {kA}},
            2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Screen s;
        for (const Step& step : c.steps)
            step(s);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ((Seen{s.selection.isSelecting(), s.selection.ids()}), c.now);
        // A wrong count ends the whole test, so later rows do not run then.
        ASSERT_EQ(int(s.seen.size()), c.announcements);
        if (!s.seen.empty()) {
            EXPECT_EQ(s.seen.back(), c.now);
        }
        EXPECT_EQ(s.reassigned, c.reassigned);
        EXPECT_EQ(s.removed, c.removed);
        EXPECT_EQ(s.kept, c.kept);
        EXPECT_EQ(s.alertUp, c.alertUp);
        EXPECT_EQ(s.selection.renameBasecode(), c.field);
        EXPECT_EQ(int(s.failures.size()), c.failures);
        // An optional that was never set is not equal to false, so this also fails if the delete
        // callback did not read the mode.
        if (!s.removed.empty()) {
            // The list without the deleted photos is announced with the mode ended.
            EXPECT_EQ(s.selectingAtRemoval, false);
        }
    }
}

TEST(SelectionController, AFailureIsHeldUntilTheNextSelection)
{
    Screen s;
    s.selection.setSelecting(true);
    s.selection.setSelected(kA, true);
    s.stuck.insert(kA);
    // The callback reports kA as left behind, so the mode ends but the message stays readable
    // through failure().
    s.selection.deleteSelected();
    ASSERT_EQ(s.failures, std::vector<QString>{"1 photo could not be deleted and stay in the session."});
    EXPECT_EQ(s.selection.failure(), s.failures.front());
    // The delete has ended the mode, so this starts it anew, and that is what clears the failure.
    s.selection.setSelecting(true);
    EXPECT_FALSE(s.selection.failure());
}

} // namespace
