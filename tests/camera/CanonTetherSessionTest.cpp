// The capture session's state over tables of sequences: the loops' announcements (each change
// announced once, after it, to listeners that read the new state), the ledgers of bodies that go
// and come back, and the queue's wake.
#include "camera/CanonTetherSession.h"

#include "foundation/CaptureTag.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <vector>

using namespace std::chrono_literals;
using Loop = CanonTetherSession::Loop;

namespace {

// Short names keep each step of the tables on one line. The order C, D, A is also the order of the
// three flags in LoopStep::running.
constexpr Loop C = Loop::collector;
constexpr Loop D = Loop::downloader;
constexpr Loop A = Loop::autoPoller;

// The call a step makes on the session. stopCameraLoops takes no loop, so the loop written in such
// a step is only a placeholder.
enum class Op { start, stop, stopCameraLoops };

struct LoopStep {
    Op op;
    Loop loop = C;
    /// runningChanged was sent.
    bool announced = false;
    /// Collector, downloader, auto-poller running afterwards.
    std::array<bool, 3> running{};
};

struct LoopCase {
    const char* name;
    std::vector<LoopStep> steps;
};

// Each sequence runs on a session of its own with no loop running at first, and each step's flags
// give the whole state after it, not just what the step changed. A start is announced even when
// the loop already runs, while a stop that changes nothing is silent.
std::vector<LoopCase> loopCases()
{
    return {
        {"the session starts loop by loop", {{Op::start, C, true, {1, 0, 0}}, {Op::start, D, true, {1, 1, 0}}}},
        {"a stop is announced once and a second stop not at all",
            {{Op::start, D, true, {0, 1, 0}}, {Op::stop, D, true, {0, 0, 0}}, {Op::stop, D, false, {0, 0, 0}}}},
        {"a disconnect is announced once with every loop stopped",
            {{Op::start, C, true, {1, 0, 0}}, {Op::start, D, true, {1, 1, 0}}, {Op::start, A, true, {1, 1, 1}},
                {Op::stopCameraLoops, C, true, {0, 0, 0}}, {Op::stopCameraLoops, C, false, {0, 0, 0}}}},
        {"a restart is announced with the loop running",
            {{Op::start, C, true, {1, 0, 0}}, {Op::start, C, true, {1, 0, 0}}}},
        {"a stop of one loop leaves the others running",
            {{Op::start, A, true, {0, 0, 1}}, {Op::start, C, true, {1, 0, 1}}, {Op::stop, A, true, {1, 0, 0}}}},
    };
}

class CanonTetherSessionLoops : public ::testing::TestWithParam<LoopCase> { };

TEST_P(CanonTetherSessionLoops, Sequence)
{
    CanonTetherSession session;
    // What every listener read when it heard of a change.
    std::vector<std::array<bool, 4>> heard;
    // With no receiver object the lambda runs directly inside the emitting call, so it records
    // what the session answers at that very moment. A signal sent before the change would leave
    // the old flags in heard.
    QObject::connect(&session, &TetherStatus::runningChanged, [&] {
        heard.push_back({session.isCollectorRunning(), session.isDownloaderRunning(), session.isAutoPollerRunning(),
            session.isSessionRunning()});
    });
    int n = 0;
    for (const LoopStep& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        // Cleared before each call, so that the size checked below counts this step's
        // announcements alone.
        heard.clear();
        switch (step.op) {
        case Op::start: (void)session.start(step.loop); break;
        case Op::stop: session.stop(step.loop); break;
        case Op::stopCameraLoops: session.stopCameraLoops(); break;
        }
        const std::array<bool, 4> now{session.isCollectorRunning(), session.isDownloaderRunning(),
            session.isAutoPollerRunning(), session.isSessionRunning()};
        // The fourth flag is derived: the session counts as running when collector and downloader
        // both run, whatever the auto-poller does. {1, 0, 1} therefore expects false and {1, 1, 0}
        // expects true.
        EXPECT_EQ(now,
            (std::array<bool, 4>{
                step.running[0], step.running[1], step.running[2], step.running[0] && step.running[1]}));
        // An ASSERT, because front() below must not be reached with an empty list. It also catches
        // a change that is announced twice.
        ASSERT_EQ(heard.size(), step.announced ? 1u : 0u);
        if (step.announced) {
            EXPECT_EQ(heard.front(), now) << "a listener read the state before the change";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CanonTetherSessionLoops, ::testing::ValuesIn(loopCases()), testsupport::CaseNamer());

enum class BodyOp {
    /// The capture session of the workflow opens (tag) or ends (none).
    open,
    close,
    /// The body `key` is served.
    serve,
    /// A release from the program, with the tag open now.
    release,
    /// The served body goes.
    forget,
};

// Only serve reads the key. The other fields are expectations checked after every step, so a field
// left out expects zero or false.
struct BodyStep {
    BodyOp op;
    const char* key = "";
    /// Afterwards: bodies awaited back, the workflow session's shots not on disk, a tag open,
    /// and what the set-up's one question "came the ledger back?" answers (asked after serve).
    int awaited = 0;
    // Counted for the id of the one tag of the test, also after close: shots of an ended session
    // stay pending until they are on disk.
    int pending = 0;
    bool tagged = false;
    bool resuming = false;
};

struct BodyCase {
    const char* name;
    std::vector<BodyStep> steps;
};

std::vector<BodyCase> bodyCases()
{
    using enum BodyOp;
    // In the case with two bodies, A goes owing one shot (1 awaited, 1 pending), then B is served
    // and releases one (1, 2) and goes too (2, 2). When A returns it takes up only its own ledger,
    // which leaves B awaited and both shots pending (1, 2).
    return {
        {"a body gone with a shot not on disk is awaited and the shot still counts",
            {{open, "", 0, 0, true}, {serve, "A", 0, 0, true}, {release, "", 0, 1, true}, {forget, "", 1, 1, true}}},
        {"the same body back takes its ledger up and the set-up asks it",
            {{open, "", 0, 0, true}, {serve, "A", 0, 0, true}, {release, "", 0, 1, true}, {forget, "", 1, 1, true},
                {serve, "A", 0, 1, true, true}, {release, "", 0, 2, true}}},
        {"another body does not take the ledger of the one awaited",
            {{open, "", 0, 0, true}, {serve, "A", 0, 0, true}, {release, "", 0, 1, true}, {forget, "", 1, 1, true},
                {serve, "B", 1, 1, true}, {release, "", 1, 2, true}, {forget, "", 2, 2, true},
                {serve, "A", 1, 2, true, true}}},
        {"a body gone owing nothing is not awaited",
            {{open, "", 0, 0, true}, {serve, "A", 0, 0, true}, {forget, "", 0, 0, true}, {serve, "A", 0, 0, true}}},
        {"a release with no body served is not kept",
            {{open, "", 0, 0, true}, {release, "", 0, 1, true}, {forget, "", 0, 0, true}}},
        {"the ledger taken up again takes the session open now",
            {{open, "", 0, 0, true}, {serve, "A", 0, 0, true}, {release, "", 0, 1, true}, {forget, "", 1, 1, true},
                {close, "", 1, 1, false}, {serve, "A", 0, 1, false, true}, {release, "", 0, 1, false}}},
    };
}

class CanonTetherSessionBodies : public ::testing::TestWithParam<BodyCase> { };

TEST_P(CanonTetherSessionBodies, Sequence)
{
    CanonTetherSession session;
    // Kept outside the session for the whole sequence, so that its pending shots can still be
    // asked for once the tag is closed.
    CaptureTag tag;
    tag.session = QUuid::createUuid();
    tag.code = QStringLiteral("CUST-A");
    // Made-up time: each step is one second after the last, so no result depends on a real clock.
    auto now = 0ns;
    int n = 0;
    for (const BodyStep& step : GetParam().steps) {
        SCOPED_TRACE(testing::Message() << "step " << n++);
        now += 1s;
        // Set back at each step. Only serve asks the session, so every other step must expect
        // false.
        bool resuming = false;
        switch (step.op) {
        case BodyOp::open: session.ledger().setSessionTag(tag); break;
        case BodyOp::close: session.ledger().setSessionTag(std::nullopt); break;
        case BodyOp::serve:
            (void)session.serveBody(QString::fromLatin1(step.key));
            resuming = session.takeResuming();
            // Asked once: a later set-up of the same connection does not ask again.
            EXPECT_FALSE(session.takeResuming());
            break;
        // The release carries whatever tag the ledger holds now. After close that is none, and the
        // shot does not raise the count of the earlier session: it stays at 1 in the last case.
        case BodyOp::release: session.ledger().shutterReleased(session.ledger().sessionTag(), now); break;
        case BodyOp::forget: (void)session.forgetBody(now); break;
        }
        EXPECT_EQ(session.bodiesAwaitedBack(), step.awaited);
        EXPECT_EQ(session.pendingShots(tag.session), step.pending);
        EXPECT_EQ(session.captureTag().has_value(), step.tagged);
        EXPECT_EQ(resuming, step.resuming);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, CanonTetherSessionBodies, ::testing::ValuesIn(bodyCases()), testsupport::CaseNamer());

TEST(CanonTetherSessionQueue, AQueuedHandleEndsTheWaitsBeforeIt)
{
    CanonTetherSession session;
    int announced = 0;
    QObject::connect(&session, &CanonTetherSession::handlesChanged, [&] { ++announced; });
    // A stop token that has fired stays fired, so each wait needs a token taken when it begins.
    // This one stands for a wait begun before any handle came.
    const std::stop_token before = session.queueWake();
    session.setCollectedHandles({7});
    EXPECT_FALSE(before.stop_requested()) << "a collected handle is not queued";
    // The queue is empty already, so the one announcement counted here is that of the collected
    // handle above.
    session.setDownloadQueue({});
    EXPECT_EQ(announced, 1) << "an unchanged queue is not announced";
    session.setDownloadQueue({7});
    EXPECT_TRUE(before.stop_requested());
    EXPECT_EQ(announced, 2);
    // A wait begun now waits for the next handle.
    const std::stop_token after = session.queueWake();
    EXPECT_FALSE(after.stop_requested());
    session.setHandles({}, {});
    EXPECT_FALSE(after.stop_requested()) << "an emptied queue wakes nobody";
    // Handle 7 counts as new again because the queue was emptied in between.
    session.setHandles({7, 8}, {});
    EXPECT_TRUE(after.stop_requested());
}

} // namespace
