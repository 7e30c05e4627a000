// The coroutine machinery the manager's sequences run on.
#include "foundation/async/CoTask.h"
#include "foundation/async/CoAwait.h"
#include "support/TestSupport.h"
#include "support/VirtualScheduler.h"

#include <QCoreApplication>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

// What a spawned task needs to run on virtual time. Members are destroyed in reverse order, so
// scope has to stay last: its suspended tasks go before the worker, clock and context they refer
// to.
struct Rig {
    QObject context;
    VirtualScheduler clock;
    DeviceWorker worker;
    Co::Scope scope;

    // Delivers queued resumptions until `done`, firing timers when nothing else is left.
    bool run(const std::function<bool()>& done)
    {
        // The bound on turns makes run return in the end, even for a task that never gets done.
        for (int i = 0; i < 100000; ++i) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            // A job under way may still resume a task, so virtual time stands still until the
            // worker is idle.
            if (worker.inFlight() > 0) {
                std::this_thread::yield();
                continue;
            }
            QCoreApplication::processEvents();
            // With no job and no timer due within the next hour nothing can change any more, so
            // the answer is final.
            if (!done() && worker.inFlight() == 0 && !clock.fireNext(clock.now() + 1h))
                return done();
        }
        return done();
    }
};

Co::Task<int> twice(Rig& rig, int value)
{
    const auto job = [value] { return value * 2; };
    co_return co_await Co::runOn(rig.worker, &rig.context, job);
}

Co::Task<> sum(Rig& rig, int& out)
{
    // The second job is submitted only after the first has resumed the task. They give 4 and 6,
    // and out is written once, after both, which is why a nonzero value marks the end.
    const int a = co_await twice(rig, 2);
    const int b = co_await twice(rig, 3);
    out = a + b;
}

TEST(CoTask, AwaitsJobsOffTheGuiThreadAndResumesOnIt)
{
    Rig rig;
    int out = 0;
    rig.scope.spawn(sum(rig, out));
    EXPECT_EQ(out, 0); // suspended at the first job
    ASSERT_TRUE(rig.run([&] { return out != 0; }));
    EXPECT_EQ(out, 10);
    EXPECT_EQ(rig.scope.running(), 0u);
}

Co::Task<> sleeper(Rig& rig, bool& full, bool& ended)
{
    // True when the five seconds ran out, false when a stop request ended the pause early.
    full = co_await Co::sleepFor(rig.clock, &rig.context, 5s);
    ended = true;
}

TEST(CoTask, AStopRequestCutsAPauseShortAndCarriesIntoAwaitedTasks)
{
    Rig rig;
    // Starts true, so that the false checked below must have come from the task.
    bool full = true;
    bool ended = false;
    std::stop_source stop;
    rig.scope.spawn(sleeper(rig, full, ended), stop.get_token());
    stop.request_stop();
    ASSERT_TRUE(rig.run([&] { return ended; }));
    EXPECT_FALSE(full);
    EXPECT_EQ(rig.clock.now(), std::chrono::hours(1)); // no time passed

    bool full2 = false;
    bool ended2 = false;
    // Spawned without a stop token, this pause ends only when run fires its timer, which moves the
    // clock from one hour to one hour and 5 s.
    rig.scope.spawn(sleeper(rig, full2, ended2));
    ASSERT_TRUE(rig.run([&] { return ended2; }));
    EXPECT_TRUE(full2);
    EXPECT_EQ(rig.clock.now(), std::chrono::hours(1) + 5s);
}

Co::Task<> waitsForAJob(Rig& rig, std::atomic<bool>& release, bool& resumed)
{
    // The captured reference leads to the test's own flag, not into the coroutine's frame, so the
    // flag stays readable after the task is destroyed.
    const auto job = [&release] {
        while (!release.load())
            std::this_thread::yield();
    };
    co_await Co::runOn(rig.worker, &rig.context, job);
    resumed = true;
}

TEST(CoTask, ATaskDestroyedWhileItsJobRunsIsNeverResumed)
{
    Rig rig;
    std::atomic<bool> release{false};
    bool resumed = false;
    rig.scope.spawn(waitsForAJob(rig, release, resumed));
    rig.scope.destroyAll();
    release.store(true);
    // Waits for the job to end before the test returns, as release is declared after rig and so is
    // destroyed before the worker.
    rig.run([&] { return rig.worker.inFlight() == 0; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

} // namespace

namespace {

Co::Task<> awaitsAFuture(QFuture<int> future, QObject* context, int* pending, std::optional<int>& out, bool& ended)
{
    // The count behind pending goes up when the await begins and down when the future is through.
    // A cancelled future leaves out empty.
    out = co_await Co::result(future, context, pending);
    ended = true;
}

TEST(CoTask, AnAwaitedFutureCountsAsPendingUntilItsResultArrives)
{
    QObject context;
    Co::Scope scope;
    int pending = 0;

    QPromise<int> finished;
    std::optional<int> value;
    bool ended = false;
    scope.spawn(awaitsAFuture(finished.future(), &context, &pending, value, ended));
    EXPECT_EQ(pending, 1);
    finished.start();
    finished.addResult(7);
    finished.finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }));
    EXPECT_EQ(value, 7);
    EXPECT_EQ(pending, 0);

    // A cancelled future resumes the task with nothing, and leaves the count too.
    QPromise<int> cancelled;
    std::optional<int> none = 1;
    bool ended2 = false;
    scope.spawn(awaitsAFuture(cancelled.future(), &context, &pending, none, ended2));
    EXPECT_EQ(pending, 1);
    cancelled.start();
    cancelled.future().cancel();
    cancelled.finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended2; }));
    EXPECT_EQ(none, std::nullopt);
    EXPECT_EQ(pending, 0);
}

// A future whose thread has marked it finished but not yet run its
// continuation when the task starts awaiting it: the order a busy machine
// gives now and then. Qt 6.4 runs a continuation attached in that moment a
// second time, with the promise it already handed on: a crash in the event loop.
TEST(CoTask, AFutureFinishingJustAsItIsAwaitedResumesItsTaskOnce)
{
    // Opens up the protected runContinuation, so that the two steps of finishing, marking the
    // future and running its continuation, can be taken apart and the await put between them.
    struct Finishing : QFutureInterface<int> {
        using QFutureInterfaceBase::runContinuation;
    };
    Finishing finishing;
    finishing.reportStarted();
    finishing.reportResult(5);
    // The qualified call goes past the typed class's own reportFinished, which would run the
    // continuation as well.
    finishing.QFutureInterfaceBase::reportFinished(); // the finishing thread's first step

    QObject context;
    Co::Scope scope;
    int pending = 0;
    std::optional<int> value;
    bool ended = false;
    scope.spawn(awaitsAFuture(finishing.future(), &context, &pending, value, ended));
    finishing.runContinuation(); // and its second
    ASSERT_TRUE(testsupport::waitUntil([&] { return ended; }));
    EXPECT_EQ(value, 5);
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(pending, 0);

    // The same moment for a handler called when a future finishes.
    Finishing another;
    another.reportStarted();
    another.reportResult(6);
    another.QFutureInterfaceBase::reportFinished();
    // A list and not a single value, so that a second call would show as a second entry.
    QList<std::optional<int>> calls;
    Co::whenFinished(another.future(), &context, [&](std::optional<int> answer) { calls << answer; });
    another.runContinuation();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !calls.isEmpty(); }));
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(calls, QList<std::optional<int>>{6});
}

TEST(CoTask, AFutureFinishingAfterItsTaskWasDestroyedStillLeavesTheCount)
{
    QObject context;
    int pending = 0;
    QPromise<int> promise;
    std::optional<int> value;
    bool ended = false;
    {
        Co::Scope scope;
        scope.spawn(awaitsAFuture(promise.future(), &context, &pending, value, ended));
        EXPECT_EQ(pending, 1);
    }
    // The task's frame is gone by now. Finishing the promise must bring the count to zero without
    // resuming it, so value and ended, which live outside the scope, stay untouched.
    promise.start();
    promise.addResult(3);
    promise.finish();
    ASSERT_TRUE(testsupport::waitUntil([&] { return pending == 0; }));
    EXPECT_FALSE(ended);
    EXPECT_EQ(value, std::nullopt);
}

TEST(CoTask, DestroyingTheScopeCancelsThePausesOfItsTasks)
{
    Rig rig;
    bool full = false;
    bool ended = false;
    {
        // A scope of its own instead of rig.scope, so that it can end while the clock and context
        // live on.
        Co::Scope scope;
        scope.spawn(sleeper(rig, full, ended));
        EXPECT_EQ(scope.running(), 1u);
        EXPECT_EQ(rig.clock.liveTimers(), 1u);
    }
    EXPECT_EQ(rig.clock.liveTimers(), 0u);
    EXPECT_FALSE(rig.clock.fireNext(rig.clock.now() + 1h));
    EXPECT_FALSE(ended);
}

Co::Task<> jobThenStop(Rig& rig, std::atomic<bool>& release, bool& sawStop, bool& ended)
{
    const auto job = [&release] {
        while (!release.load())
            std::this_thread::yield();
    };
    co_await Co::runOn(rig.worker, &rig.context, job);
    // The token is asked for after the job, so it shows a stop requested while the job ran. The
    // await itself was not cut short.
    sawStop = (co_await Co::stopToken()).stop_requested();
    ended = true;
}

TEST(CoTask, AStopRequestedDuringAJobLetsTheJobFinishAndTheTaskSeesIt)
{
    Rig rig;
    std::atomic<bool> release{false};
    bool sawStop = false;
    bool ended = false;
    std::stop_source stop;
    rig.scope.spawn(jobThenStop(rig, release, sawStop, ended), stop.get_token());
    // Requested before release is set, so the job cannot have ended yet.
    stop.request_stop();
    release.store(true);
    ASSERT_TRUE(rig.run([&] { return ended; }));
    EXPECT_TRUE(sawStop);
}

TEST(Scheduler, TheSystemClockFiresOnTheContextUnlessCancelledOrTheContextIsGone)
{
    auto scheduler = Scheduler::system();
    QObject context;
    bool fired = false;
    bool cancelledFired = false;
    bool orphanFired = false;
    const auto before = scheduler->now();

    scheduler->schedule(std::chrono::milliseconds(5), &context, [&] {
        EXPECT_EQ(QThread::currentThread(), context.thread());
        fired = true;
    });
    // At 1 ms this timer and the orphan's are due before the 5 ms one the test waits for, so a
    // live one would have had its turn by the time fired is set.
    const auto cancel = scheduler->schedule(std::chrono::milliseconds(1), &context, [&] { cancelledFired = true; });
    cancel();
    {
        QObject orphan;
        scheduler->schedule(std::chrono::milliseconds(1), &orphan, [&] { orphanFired = true; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return fired; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(cancelledFired);
    EXPECT_FALSE(orphanFired);
    EXPECT_GT(scheduler->now(), before);
}

} // namespace
