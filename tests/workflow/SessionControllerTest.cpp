// The capture session's states over a table of event sequences: what each
// sequence of opens, ends, photos arriving, ticks of the clock and hand-off
// steps leaves, and whether the end went on.
#include "workflow/SessionController.h"

#include "support/CaseName.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;

namespace {

// Runs a session through scripted steps and compares what is left with the expected state. A table
// row holds a list of steps, each an operation with up to two numbers and an expected answer; the
// parameterized test replays them in order on a fresh session, with local variables standing in
// for the camera and the clock. The row's expectations are checked once, after the last step,
// except for the answer of an await, which is checked where it happens. A separate test follows
// the signals, whose order and timing the table does not observe.
enum class Op { open, close, photos, await, tick, later, begin, progress, end };

struct Step {
    Op op;
    /// photos: shots; begin: total; progress: photo; later: seconds.
    int a = 0;
    /// photos: stores under way; progress: total.
    int b = 0;
    /// await: the answer.
    bool want = false;
};

Step open()
{
    return {Op::open};
}
Step close()
{
    return {Op::close};
}
// The counts replace the earlier ones instead of adding to them: photos(1) after photos(1, 1)
// means the store has ended while one shot is still on its way.
Step photos(int shots, int storing = 0)
{
    return {Op::photos, shots, storing};
}
// The two zeros only fill a and b, so that the answer lands in want.
Step await(bool waits)
{
    return {Op::await, 0, 0, waits};
}
Step tick()
{
    return {Op::tick};
}
Step later(int seconds)
{
    return {Op::later, seconds};
}
Step begin(int total)
{
    return {Op::begin, total};
}
Step progress(int photo, int total)
{
    return {Op::progress, photo, total};
}
Step end()
{
    return {Op::end};
}

// The order must match the alternatives of SessionController::State, because kindOf casts the
// variant's index straight to this type.
enum class Kind { closed, open, awaiting, handingOff };

struct Case {
    Case(const char* name, std::vector<Step> steps, Kind kind, int wentOn = 0, QString handOffText = {},
        QString waitText = {}, quint64 generation = 1, int cameraWait = 15)
        : name(name)
        , steps(std::move(steps))
        , kind(kind)
        , wentOn(wentOn)
        , handOffText(std::move(handOffText))
        , waitText(std::move(waitText))
        , generation(generation)
        , cameraWait(cameraWait)
    {
    }

    const char* name;
    std::vector<Step> steps;
    Kind kind;
    /// How often the end went on after a wait.
    int wentOn;
    // Both texts are expected to be empty outside their own state: this one belongs to handing
    // off, waitText to awaiting.
    QString handOffText;
    QString waitText;
    // Each open and each close counts one, even a close of a closed session: open, close, close
    // gives 3. The default of 1 fits the rows with a single open.
    quint64 generation;
    /// End Session's wait for shots on the camera, in seconds.
    int cameraWait;
};

const std::vector<Case>& cases()
{
    // With the default wait of 15 s the deadline itself counts as passed: a tick after 14 s still
    // waits, one more second and a tick end it. Stores are not bound by it: with photos(1, 1) the
    // wait outlasts 60 s, and once photos(1) leaves no store, the next tick goes on although a
    // shot is missing. The text adds both counts, so photos(2, 1) reads as 3 photos.
    static const std::vector<Case> all = {
        {"closed at first", {}, Kind::closed, 0, {}, {}, 0},
        {"opened and closed", {open(), close()}, Kind::closed, 0, {}, {}, 2},
        {"every close is a generation of its own", {open(), close(), close()}, Kind::closed, 0, {}, {}, 3},
        {"an end with nothing on its way does not wait", {open(), await(false)}, Kind::open},
        {"an end waits for a shot, which arrives", {open(), photos(1), await(true), tick(), photos(0), tick()},
            Kind::open, 1},
        {"the count follows the shots", {open(), photos(3), await(true), photos(2), tick()}, Kind::awaiting, 0, {},
            "waiting for 2 photos from the camera"},
        {"a late shot ends the wait at the deadline",
            {open(), photos(1), await(true), later(14), tick(), later(1), tick()}, Kind::open, 1},
        {"one second before the deadline it still waits", {open(), photos(1), await(true), later(14), tick()},
            Kind::awaiting, 0, {}, "waiting for 1 photo from the camera"},
        {"a store under way is waited for past the deadline", {open(), photos(0, 1), await(true), later(60), tick()},
            Kind::awaiting, 0, {}, "waiting for 1 photo from the camera"},
        {"a store ends: the wait goes on", {open(), photos(1, 1), await(true), later(60), photos(1), tick()},
            Kind::open, 1},
        {"without a camera wait shots alone are not waited for", {open(), photos(2), await(false)}, Kind::open, 0, {},
            {}, 1, 0},
        {"without a camera wait a store still is", {open(), photos(2, 1), await(true)}, Kind::awaiting, 0, {},
            "waiting for 3 photos from the camera", 1, 0},
        {"a second end while waiting does not wait again", {open(), photos(1), await(true), await(false)},
            Kind::awaiting, 0, {}, "waiting for 1 photo from the camera"},
        {"a close ends the wait without going on", {open(), photos(1), await(true), close(), photos(0), tick()},
            Kind::closed, 0, {}, {}, 2},
        {"a tick while open does nothing", {open(), tick()}, Kind::open},
        {"no end while closed", {photos(1), await(false), begin(3)}, Kind::closed, 0, {}, {}, 0},
        {"a hand-off counts its photos", {open(), begin(3), progress(2, 4)}, Kind::handingOff, 0,
            "Handing off photo 2 of 4"},
        {"a hand-off starts at its first photo", {open(), begin(3)}, Kind::handingOff, 0, "Handing off photo 1 of 3"},
        {"through, the session is open again", {open(), begin(3), progress(3, 3), end()}, Kind::open},
        {"no wait while handing off", {open(), begin(2), photos(1), await(false)}, Kind::handingOff, 0,
            "Handing off photo 1 of 2"},
        {"a hand-off leaves a wait, which never goes on", {open(), photos(1), await(true), begin(2), photos(0), tick()},
            Kind::handingOff, 0, "Handing off photo 1 of 2"},
        {"a new session leaves the hand-off", {open(), begin(2), open()}, Kind::open, 0, {}, {}, 2},
        {"progress and an end outside a hand-off change nothing", {open(), progress(2, 2), end()}, Kind::open},
    };
    return all;
}

Kind kindOf(const SessionController::State& state)
{
    return Kind(state.index());
}

class SessionControllerTest : public ::testing::TestWithParam<Case> { };

TEST_P(SessionControllerTest, EventSequence)
{
    const Case& c = GetParam();
    ptptest::LogCapture log;
    // The session reads this and now through lambdas that capture by reference, so both are
    // declared before it and outlive it. Changing them tells the session nothing; it notices at
    // the next await or tick.
    SessionController::OnTheirWay way;
    // Time moves only through later steps, so a row of 60 seconds takes no real time.
    SessionController::Clock::time_point now{};
    SessionController session(
        {[&](const CaptureTag&) { return way; }, std::chrono::seconds(c.cameraWait), [&] { return now; }});
    int wentOn = 0;
    CaptureTag tag;
    tag.session = QUuid::createUuid();
    tag.code = QStringLiteral("AB12");
    for (const Step& step : c.steps) {
        // The trace shows the operation's position in Op, for example 3 for await.
        SCOPED_TRACE(int(step.op));
        switch (step.op) {
        case Op::open: session.open(tag); break;
        case Op::close: session.close(); break;
        case Op::photos: way = {step.a, step.b}; break;
        // The callback runs only when a wait ends by itself. An await answered with false leaves
        // wentOn alone, as does a wait cut off by a close or a hand-off.
        case Op::await: EXPECT_EQ(session.awaitCamera([&] { ++wentOn; }), step.want); break;
        case Op::tick: session.tick(); break;
        case Op::later: now += std::chrono::seconds(step.a); break;
        case Op::begin: session.beginHandOff(step.a); break;
        case Op::progress: session.handOffProgress(step.a, step.b); break;
        case Op::end: session.endHandOff(); break;
        }
    }
    // Compared as numbers so that a failure prints readable values.
    EXPECT_EQ(int(kindOf(session.state())), int(c.kind));
    EXPECT_EQ(wentOn, c.wentOn);
    EXPECT_EQ(session.handOffText(), c.handOffText);
    EXPECT_EQ(session.cameraWaitText(), c.waitText);
    EXPECT_EQ(session.generation(), c.generation);
    // Whom the photos belong to lives exactly as long as the session.
    EXPECT_EQ(session.tag().has_value(), c.kind != Kind::closed);
    // The total has to fall back to 0 when a hand-off ends or is left, and stay 0 when begin is
    // refused on a closed session.
    EXPECT_EQ(session.isHandingOff(), session.handOffTotal() > 0);
}

INSTANTIATE_TEST_SUITE_P(Sequences, SessionControllerTest, ::testing::ValuesIn(cases()), testsupport::CaseNamer());

// Each change is announced once it has happened, by its own signal.
TEST(SessionControllerSignals, EachTransitionIsAnnouncedAfterItHappened)
{
    ptptest::LogCapture log;
    SessionController::OnTheirWay way{1, 0};
    SessionController session({[&](const CaptureTag&) { return way; }, 15s, {}});
    std::vector<QString> heard;
    // Without a receiver object the lambda runs directly inside the emit, so it records the text
    // as it stands at that moment. A signal sent before the change would record the old text.
    QObject::connect(&session, &SessionController::cameraWaitChanged,
        [&] { heard.push_back(QStringLiteral("wait:") + session.cameraWaitText()); });
    QObject::connect(&session, &SessionController::handOffChanged,
        [&] { heard.push_back(QStringLiteral("hand-off:") + session.handOffText()); });
    CaptureTag tag;
    tag.session = QUuid::createUuid();
    session.open(tag);
    ASSERT_TRUE(session.awaitCamera({}));
    // Nothing is on its way any more, so the tick ends the wait by count and not by deadline.
    way = {};
    session.tick();
    session.beginHandOff(2);
    session.handOffProgress(2, 2);
    session.endHandOff();
    // Both signals write to one list, which fixes their order across the two kinds. Opening adds
    // no entry, and beginHandOff adds no further wait entry, since the wait is already over by
    // then.
    const std::vector<QString> expected{QStringLiteral("wait:waiting for 1 photo from the camera"),
        QStringLiteral("wait:"), QStringLiteral("hand-off:Handing off photo 1 of 2"),
        QStringLiteral("hand-off:Handing off photo 2 of 2"), QStringLiteral("hand-off:")};
    EXPECT_EQ(heard, expected);
}

} // namespace
