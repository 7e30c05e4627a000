// Photos waiting for room over a table of sequences: photos that begin to
// wait, a session start's listing, the clock's ticks and the end of each try;
// which tries run, what waits after, and whether the clock runs.
#include "workflow/WaitingPhotos.h"

#include "support/TestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

enum class Op { add, replace, tick, end };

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
Step end(QStringList stillWaiting = {})
{
    return {Op::end, std::move(stillWaiting)};
}

enum class Kind { idle, waiting, retrying };

struct Case {
    const char* name;
    std::vector<Step> steps;
    /// Each try, its files joined with ','.
    QStringList tries;
    Kind kind;
    QStringList waiting;
};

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
        EXPECT_EQ(photos.files(), c.waiting);
        EXPECT_EQ(photos.count(), c.waiting.size());
        EXPECT_EQ(photos.isRetrying(), c.kind == Kind::retrying);
        // The clock runs exactly while photos wait between tries.
        const auto* waiting = std::get_if<WaitingPhotos::Waiting>(&photos.state());
        EXPECT_EQ(waiting && waiting->clock && waiting->clock->isActive(), c.kind == Kind::waiting);
    }
}

// The clock brings the tries by itself, and starts again only once a try is through.
TEST(WaitingPhotos, TheClockTriesAgainAfterEachTry)
{
    QStringList tries;
    WaitingPhotos photos({[&](const QStringList& tried) { tries << tried.join(u','); }, 20ms});
    photos.add({"a"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return tries.size() == 1; }, 5s));
    // While the try is under way no tick comes.
    EXPECT_FALSE(testsupport::waitUntil([&] { return tries.size() > 1; }, 200ms));
    photos.tryEnded({"a"});
    ASSERT_TRUE(testsupport::waitUntil([&] { return tries.size() == 2; }, 5s));
    photos.tryEnded({});
    EXPECT_EQ(photos.count(), 0);
    EXPECT_FALSE(testsupport::waitUntil([&] { return tries.size() > 2; }, 200ms));
    EXPECT_EQ(tries, QStringList({"a", "a"}));
}

} // namespace
