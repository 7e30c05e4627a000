// Photos waiting for room over a table of sequences: photos that begin to
// wait, a session start's listing, the clock's ticks and the end of each try;
// which tries run, what waits after, and whether the clock runs.
#include "workflow/WaitingPhotos.h"

#include "support/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace std::chrono_literals;

namespace {

// The inputs a sequence can feed in. The switch in the table test turns each into one call on
// WaitingPhotos, with end standing for tryEnded.
enum class Op { add, replace, tick, end };

// One call of a sequence. A tick carries no files, so its list stays empty and is not read.
struct Step {
    Op op;
    /// add, replace: the files; end: those still waiting.
    QStringList files;
};

Step add(QStringList files)
{
    return {Op::add, std::move(files)};
}
Step replace(QStringList files)
{
    return {Op::replace, std::move(files)};
}
Step tick()
{
    return {Op::tick, {}};
}
// The default empty list means that the try stored every photo it took.
Step end(QStringList stillWaiting = {})
{
    return {Op::end, std::move(stillWaiting)};
}

// Names the state alternatives, so that a table row can state the expected one without building a
// state that holds a clock.
enum class Kind { idle, waiting, retrying };

// One sequence and what must hold after its last step. Nothing is checked between steps, but tries
// gathers over the whole sequence.
struct Case {
    const char* name;
    std::vector<Step> steps;
    /// Each try, its files joined with ','.
    QStringList tries;
    Kind kind;
    // Photos in a try under way still count as waiting: after add a, add b and tick, both are
    // expected here while the kind is retrying.
    QStringList waiting;
};

// Whatever is neither Waiting nor Retrying counts as idle, so a further state alternative would
// need its own branch here.
Kind kindOf(const WaitingPhotos& photos)
{
    if (std::holds_alternative<WaitingPhotos::Waiting>(photos.state()))
        return Kind::waiting;
    if (std::holds_alternative<WaitingPhotos::Retrying>(photos.state()))
        return Kind::retrying;
    return Kind::idle;
}

TEST(WaitingPhotos, EachTryTakesWhatWaitsAndOneRunsAtATime)
{
    // In the row with replace a, c during a try of a, the end reports none left, so a goes and c,
    // which the try never took, waits on. In the row with an empty replace during a try, the
    // second tick starts nothing because the try of a has not ended; only the tick after the end
    // tries b.
    const std::vector<Case> cases = {
        {"nothing waits at first", {tick(), end()}, {}, Kind::idle, {}},
        {"a photo waits", {add({"a"})}, {}, Kind::waiting, {"a"}},
        {"a photo waits once", {add({"a"}), add({"a", "b"})}, {}, Kind::waiting, {"a", "b"}},
        {"the clock tries every waiting photo", {add({"a"}), add({"b"}), tick()}, {"a,b"}, Kind::retrying, {"a", "b"}},
        {"no second try while one is under way", {add({"a"}), tick(), tick()}, {"a"}, Kind::retrying, {"a"}},
        {"all stored: nothing waits", {add({"a"}), tick(), end()}, {"a"}, Kind::idle, {}},
        {"still no room: the photo waits on", {add({"a", "b"}), tick(), end({"b"})}, {"a,b"}, Kind::waiting, {"b"}},
        {"a photo that began to wait during the try waits on", {add({"a"}), tick(), add({"b"}), end()}, {"a"},
            Kind::waiting, {"b"}},
        {"the next try takes it", {add({"a"}), tick(), add({"b"}), end(), tick()}, {"a", "b"}, Kind::retrying, {"b"}},
        {"a start's listing replaces the photos known", {add({"a"}), replace({"b", "c"})}, {}, Kind::waiting,
            {"b", "c"}},
        {"a start that finds none: nothing waits", {add({"a"}), replace({})}, {}, Kind::idle, {}},
        {"a start during a try: the try's outcome applies to what it found",
            {add({"a"}), tick(), replace({"a", "c"}), end()}, {"a"}, Kind::waiting, {"c"}},
        {"a start that finds none during a try: still one try at a time",
            {add({"a"}), tick(), replace({}), add({"b"}), tick(), end(), tick()}, {"a", "b"}, Kind::retrying, {"b"}},
        {"an end without a try changes nothing", {add({"a"}), end()}, {}, Kind::waiting, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList tries;
        // The callback only records the files; a try stays under way until an end step closes it.
        // The interval of an hour keeps the real clock from adding tries, so only tick steps start
        // them.
        WaitingPhotos photos({[&](const QStringList& tried) { tries << tried.join(u','); }, 1h});
        for (const Step& step : c.steps) {
            switch (step.op) {
            case Op::add: photos.add(step.files); break;
            case Op::replace: photos.replace(step.files); break;
            case Op::tick: photos.tick(); break;
            case Op::end: photos.tryEnded(step.files); break;
            }
        }
        EXPECT_EQ(tries, c.tries);
        EXPECT_EQ(kindOf(photos), c.kind);
        // The list comparison is sensitive to order, so photos must stay in the order in which
        // they began to wait.
        EXPECT_EQ(photos.files(), c.waiting);
        EXPECT_EQ(photos.count(), c.waiting.size());
        EXPECT_EQ(photos.isRetrying(), c.kind == Kind::retrying);
        // The clock runs exactly while photos wait between tries.
        const auto* waiting = std::get_if<WaitingPhotos::Waiting>(&photos.state());
        // Outside the Waiting state get_if gives null and the left side is false, which is what
        // idle and retrying rows expect.
        EXPECT_EQ(waiting && waiting->clock && waiting->clock->isActive(), c.kind == Kind::waiting);
    }
}

// Why the photos wait is held with them: exactly while some wait, the last
// reason seen (a try that leaves any of the tried photos waiting saw the
// folder last).
TEST(WaitingPhotos, TheReasonIsThatOfThePhotosWaitingNow)
{
    // The reasons differ in their cause, so keeping the wrong one shows up in the comparison.
    const NotStoredReason full{NotStoredCause::full, {}, "/s"};
    const NotStoredReason readOnly{NotStoredCause::noPermission, {}, "/s"};
    const NotStoredReason other{NotStoredCause::other, "every name is taken", "/s"};
    struct ReasonCase {
        const char* name;
        // A function rather than a list of Steps, because each call here also carries a reason.
        std::function<void(WaitingPhotos&)> steps;
        std::optional<NotStoredReason> why;
    };
    // Where b arrives during the try of a and the try ends with none left, the try's own reason
    // (other) is not taken over and b keeps readOnly. In the last row the listing has already
    // dropped a, so an end that names a brings back neither the photo nor a reason.
    const std::vector<ReasonCase> cases = {
        {"nothing waits: no reason", [](WaitingPhotos&) {}, std::nullopt},
        {"a photo waits for its reason", [&](WaitingPhotos& w) { w.add({"a"}, full); }, full},
        {"the later photo's reason is said", [&](WaitingPhotos& w) { w.add({"a"}, full), w.add({"b"}, readOnly); },
            readOnly},
        {"a try that leaves them waiting says why anew",
            [&](WaitingPhotos& w) { w.add({"a"}, full), w.tick(), w.tryEnded({"a"}, readOnly); }, readOnly},
        {"all stored: no reason is left",
            [&](WaitingPhotos& w) { w.add({"a"}, full), w.tick(), w.tryEnded({}, other); }, std::nullopt},
        {"a photo that began to wait during a try keeps its reason",
            [&](WaitingPhotos& w) { w.add({"a"}, full), w.tick(), w.add({"b"}, readOnly), w.tryEnded({}, other); },
            readOnly},
        {"a start's listing brings its own reason",
            [&](WaitingPhotos& w) { w.add({"a"}, full), w.replace({"b"}, other); }, other},
        {"a start that finds none: no reason", [&](WaitingPhotos& w) { w.add({"a"}, full), w.replace({}, other); },
            std::nullopt},
        {"a start during a try that finds none: no reason once the try ends",
            [&](WaitingPhotos& w) { w.add({"a"}, full), w.tick(), w.replace({}, other), w.tryEnded({"a"}, readOnly); },
            std::nullopt},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.name);
        WaitingPhotos photos({[](const QStringList&) {}, 1h});
        c.steps(photos);
        EXPECT_EQ(photos.why(), c.why);
        // Ties the reason to the count in both directions: no reason without a waiting photo, and
        // no waiting photo without a reason.
        EXPECT_EQ(photos.why().has_value(), photos.count() > 0);
    }
}

// The clock brings the tries by itself, and starts again only once a try is through.
TEST(WaitingPhotos, TheClockTriesAgainAfterEachTry)
{
    QStringList tries;
    // Here the interval is short and no test step calls tick, so every recorded try must come from
    // the clock itself.
    WaitingPhotos photos({[&](const QStringList& tried) { tries << tried.join(u','); }, 20ms});
    photos.add({"a"});
    // The five seconds are only an upper limit for slow machines; the wait ends as soon as the
    // first try is recorded.
    ASSERT_TRUE(testsupport::waitUntil([&] { return tries.size() == 1; }, 5s));
    // While the try is under way no tick comes.
    EXPECT_FALSE(testsupport::waitUntil([&] { return tries.size() > 1; }, 200ms));
    // Reporting a as still waiting ends the try and must start the clock again, which brings the
    // second try.
    photos.tryEnded({"a"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return tries.size() == 2; }, 5s));
    photos.tryEnded({});
    EXPECT_EQ(photos.count(), 0);
    // With nothing left waiting the clock must stand still; 200 ms would leave room for about ten
    // ticks of 20 ms.
    EXPECT_FALSE(testsupport::waitUntil([&] { return tries.size() > 2; }, 200ms));
    EXPECT_EQ(tries, QStringList({"a", "a"}));
}

} // namespace
