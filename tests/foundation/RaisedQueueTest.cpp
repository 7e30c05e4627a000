// The raised queue over a table of raise and dismiss sequences: what each leaves up, and
// which one is shown.
#include "foundation/RaisedQueue.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <set>
#include <string>

namespace {

// The order of these values decides nothing: priority comes from the list each queue is built
// with, and the second test lists held before first to show it.
enum class Pane { none, first, second, third, held };

// Turns a pane into words for failure messages. The switch has no default, so a compiler with the
// usual warnings can point out a new pane missing here; "?" is reached only by a value outside the
// enum.
const char* nameOf(Pane pane)
{
    switch (pane) {
    case Pane::none: return "none";
    case Pane::first: return "first";
    case Pane::second: return "second";
    case Pane::third: return "third";
    case Pane::held: return "held";
    }
    return "?";
}

// The first four go to the queue, set and setDown being its set call with true and false. The last
// two never call it: they flip the flag that its callback reads.
enum class Op { raise, dismiss, set, setDown, holdElsewhere, releaseElsewhere };

struct Step {
    Op op;
    Pane pane;
    // Ignored for holdElsewhere and releaseElsewhere, which have no answer to compare, so their
    // rows leave it out.
    bool changed = false; ///< what the call answers (raise, dismiss, set)
};

struct Case {
    const char* name;
    std::initializer_list<Step> steps;
    Pane current;
    // The complete set of panes that are up at the end, those held elsewhere included. Every pane
    // is checked against it, so one left out is asserted to be down.
    std::set<Pane> up;
};

TEST(RaisedQueueTest, ShowsTheFirstRaisedInItsOrderAndAnswersWhetherACallChangedIt)
{
    // In the third row third, first and second arrive in that order, each call answers true, and
    // first is shown because it leads the queue's list. A repeated raise answers false and is not
    // counted, so a single dismiss takes the pane down.
    const Case cases[] = {
        {"nothing raised", {}, Pane::none, {}},
        {"one raised", {{Op::raise, Pane::second, true}}, Pane::second, {Pane::second}},
        {"order, not arrival, decides",
            {{Op::raise, Pane::third, true}, {Op::raise, Pane::first, true}, {Op::raise, Pane::second, true}},
            Pane::first, {Pane::first, Pane::second, Pane::third}},
        {"the next waits its turn",
            {{Op::raise, Pane::first, true}, {Op::raise, Pane::third, true}, {Op::dismiss, Pane::first, true}},
            Pane::third, {Pane::third}},
        {"a later one behind the shown one does not replace it",
            {{Op::raise, Pane::second, true}, {Op::raise, Pane::third, true}}, Pane::second,
            {Pane::second, Pane::third}},
        {"raised twice is one raise",
            {{Op::raise, Pane::first, true}, {Op::raise, Pane::first, false}, {Op::dismiss, Pane::first, true}},
            Pane::none, {}},
        {"dismissing one that is down changes nothing",
            {{Op::raise, Pane::second, true}, {Op::dismiss, Pane::first, false}}, Pane::second, {Pane::second}},
        {"dismissed twice",
            {{Op::raise, Pane::third, true}, {Op::dismiss, Pane::third, true}, {Op::dismiss, Pane::third, false}},
            Pane::none, {}},
        {"set raises and lowers",
            {{Op::set, Pane::second, true}, {Op::set, Pane::second, false}, {Op::setDown, Pane::second, true},
                {Op::setDown, Pane::second, false}},
            Pane::none, {}},
        {"none is never raised", {{Op::raise, Pane::none, false}, {Op::dismiss, Pane::none, false}}, Pane::none, {}},
        {"held elsewhere shows in its place", {{Op::holdElsewhere, Pane::held}}, Pane::held, {Pane::held}},
        {"held elsewhere waits behind an earlier one",
            {{Op::holdElsewhere, Pane::held}, {Op::raise, Pane::third, true}}, Pane::third, {Pane::third, Pane::held}},
        {"held elsewhere is not dismissed here", {{Op::holdElsewhere, Pane::held}, {Op::dismiss, Pane::held, false}},
            Pane::held, {Pane::held}},
        {"held elsewhere goes with its state",
            {{Op::raise, Pane::first, true}, {Op::holdElsewhere, Pane::held}, {Op::dismiss, Pane::first, true},
                {Op::releaseElsewhere, Pane::held}},
            Pane::none, {}},
    };
    for (const Case& c : cases) {
        // Fresh for each case, and declared before the queue because the callback keeps a
        // reference to it.
        bool heldUp = false;
        // Earlier in the list wins, and Pane::none is the answer when nothing is up. The flag
        // changes after construction, so the queue has to ask the callback when it is queried; an
        // answer kept from the start would fail the held rows.
        RaisedQueue<Pane> queue({Pane::first, Pane::second, Pane::third, Pane::held}, Pane::none,
            [&heldUp](Pane pane) { return pane == Pane::held && heldUp; });
        int index = 0;
        for (const Step& step : c.steps) {
            const std::string where = std::string(c.name) + ", step " + std::to_string(index++);
            switch (step.op) {
            case Op::raise: EXPECT_EQ(queue.raise(step.pane), step.changed) << where; break;
            case Op::dismiss: EXPECT_EQ(queue.dismiss(step.pane), step.changed) << where; break;
            case Op::set: EXPECT_EQ(queue.set(step.pane, true), step.changed) << where; break;
            case Op::setDown: EXPECT_EQ(queue.set(step.pane, false), step.changed) << where; break;
            case Op::holdElsewhere: heldUp = true; break;
            case Op::releaseElsewhere: heldUp = false; break;
            }
        }
        // Compared as text so that a failure prints names. One side is a std::string, which makes
        // this compare characters and not pointers.
        EXPECT_EQ(nameOf(queue.current()), std::string(nameOf(c.current))) << c.name;
        // Pane::none is asked about too; no case lists it as up, so it must read as down even
        // after the row that tries to raise it.
        for (Pane pane : {Pane::none, Pane::first, Pane::second, Pane::third, Pane::held})
            EXPECT_EQ(queue.isRaised(pane), c.up.contains(pane)) << c.name << ": " << nameOf(pane);
    }
}

TEST(RaisedQueueTest, AQueueWithoutStateElsewhereHoldsOnlyWhatWasRaised)
{
    // Without a callback held is an ordinary pane: down until raised here, and then shown ahead of
    // first because it is listed first.
    RaisedQueue<Pane> queue({Pane::held, Pane::first}, Pane::none);
    EXPECT_FALSE(queue.isRaised(Pane::held));
    EXPECT_TRUE(queue.raise(Pane::first));
    EXPECT_EQ(queue.current(), Pane::first);
    EXPECT_TRUE(queue.raise(Pane::held));
    EXPECT_EQ(queue.current(), Pane::held);
}

} // namespace
