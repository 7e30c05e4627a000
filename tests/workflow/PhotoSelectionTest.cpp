// The selection of session photos over a table of sequences: a selection
// exists only in selection mode.
#include "workflow/PhotoSelection.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace {

// Random ids differ from run to run, so the cases compare ids only for equality and membership,
// never for order.
const QUuid kA = QUuid::createUuid();
const QUuid kB = QUuid::createUuid();

// One row of the table: the steps run in order on a fresh PhotoSelection, and the two expectations
// hold for the state after the last step, not in between.
struct Case {
    const char* name;
    std::vector<std::function<void(PhotoSelection&)>> steps;
    bool selecting;
    QSet<QUuid> selected;
};

void on(PhotoSelection& s)
{
    s.setSelecting(true);
}
void off(PhotoSelection& s)
{
    s.setSelecting(false);
}
void pickA(PhotoSelection& s)
{
    s.set(kA, true);
}
void pickB(PhotoSelection& s)
{
    s.set(kB, true);
}
void dropA(PhotoSelection& s)
{
    s.set(kA, false);
}
void clear(PhotoSelection& s)
{
    s.clear();
}
void aLeft(PhotoSelection& s)
{
    s.forget({kA});
}

TEST(PhotoSelection, ASelectionExistsOnlyInSelectionMode)
{
    const std::vector<Case> cases = {
        {"not selecting at first", {}, false, {}},
        {"nothing is selected outside selection mode", {pickA}, false, {}},
        {"picked in selection mode", {on, pickA, pickB}, true, {kA, kB}},
        {"picked and dropped", {on, pickA, pickB, dropA}, true, {kB}},
        {"ending the mode drops the selection", {on, pickA, off}, false, {}},
        {"a new mode starts empty", {on, pickA, off, on}, true, {}},
        {"starting again keeps what is selected", {on, pickA, on}, true, {kA}},
        {"cleared, still selecting", {on, pickA, pickB, clear}, true, {}},
        {"a photo that left is no longer selected", {on, pickA, pickB, aLeft}, true, {kB}},
        {"a photo that left outside selection mode changes nothing", {aLeft}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PhotoSelection selection;
        // With no steps the loop does nothing, so the first row checks the state right after
        // construction.
        for (const auto& step : c.steps)
            step(selection);
        // EXPECT rather than ASSERT, so a failing row does not keep the later ones from running;
        // the trace names the row.
        EXPECT_EQ(selection.isSelecting(), c.selecting);
        EXPECT_EQ(selection.ids(), c.selected);
    }
}

TEST(PhotoSelection, StartingSelectionModeForgetsTheLastFailure)
{
    PhotoSelection selection;
    selection.failure = QStringLiteral("1 photo could not be deleted and stays in the session.");
    // The mode is already off here, and switching it off again must leave the failure readable.
    // Only switching it on clears the text, which the last two lines check.
    selection.setSelecting(false);
    EXPECT_TRUE(selection.failure);
    selection.setSelecting(true);
    EXPECT_FALSE(selection.failure);
}

} // namespace
