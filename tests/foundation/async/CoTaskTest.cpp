// The coroutine machinery the manager's sequences run on.
#include "foundation/async/CoAwait.h"
#include "foundation/async/CoTask.h"
#include "support/VirtualScheduler.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace cameratest;
using namespace std::chrono_literals;

namespace {

struct Rig {
    QObject context;
    VirtualScheduler clock;
    DeviceWorker worker;
    Co::Scope scope;

    // Delivers queued resumptions until `done`, firing timers when nothing else is left.
    bool run(const std::function<bool()>& done)
    {
        for (int i = 0; i < 100000; ++i) {
            QCoreApplication::processEvents();
            if (done())
                return true;
            if (worker.inFlight() > 0) {
                std::this_thread::yield();
                continue;
            }
            QCoreApplication::processEvents();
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
    full = co_await Co::sleepFor(rig.clock, &rig.context, 5s);
    ended = true;
}

TEST(CoTask, AStopRequestCutsAPauseShortAndCarriesIntoAwaitedTasks)
{
    Rig rig;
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
    rig.scope.spawn(sleeper(rig, full2, ended2));
    ASSERT_TRUE(rig.run([&] { return ended2; }));
    EXPECT_TRUE(full2);
    EXPECT_EQ(rig.clock.now(), std::chrono::hours(1) + 5s);
}

Co::Task<> waitsForAJob(Rig& rig, std::atomic<bool>& release, bool& resumed)
{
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
    rig.run([&] { return rig.worker.inFlight() == 0; });
    QCoreApplication::processEvents();
    EXPECT_FALSE(resumed);
}

} // namespace
