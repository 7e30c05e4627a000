// The queues that blocking work runs on, and the counts that say when it is through.
#include "foundation/async/JobQueue.h"
#include "foundation/async/CoAwait.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

// A job that holds its queue's thread until released.
struct Gate {
    std::atomic<bool> entered{false};
    std::atomic<bool> open{false};

    std::function<void()> job()
    {
        return [this] {
            entered.store(true);
            while (!open.load())
                std::this_thread::yield();
        };
    }
};

TEST(DeviceWorker, RunsTetheringJobsBeforeCatalogueJobsEachInTheOrderSubmitted)
{
    std::mutex mutex;
    std::string order;
    Gate gate;
    {
        DeviceWorker worker;
        worker.submit(gate.job());
        ASSERT_TRUE(testsupport::waitUntil([&] { return gate.entered.load(); }));
        const auto record = [&](char c) {
            return [&, c] {
                std::lock_guard lock(mutex);
                order += c;
            };
        };
        worker.submit(record('a'), JobQueue::Priority::low);
        worker.submit(record('B'), JobQueue::Priority::high);
        worker.submit(record('c'), JobQueue::Priority::low);
        worker.submit(record('D'), JobQueue::Priority::high);
        EXPECT_EQ(worker.inFlight(), 5);
        gate.open.store(true);
        // Destroying the worker runs what is queued, then joins.
    }
    EXPECT_EQ(order, "BDac");
}

TEST(DeviceWorker, AJobCountsUntilItsResultIsDeliveredOnTheGuiThread)
{
    QObject context;
    DeviceWorker worker;
    Gate gate;
    bool delivered = false;

    auto task = [&]() -> Co::Task<> {
        const auto job = gate.job();
        co_await Co::runOn(worker, &context, job);
        delivered = true;
    };
    Co::Scope scope;
    scope.spawn(task());
    ASSERT_TRUE(testsupport::waitUntil([&] { return gate.entered.load(); }));
    EXPECT_EQ(worker.inFlight(), 1);

    // One job after it on the same thread: once that one has run, the worker
    // is through with the first and its result waits on this thread, which
    // handles no event meanwhile. Nothing reads the job as through before
    // that result was delivered.
    std::atomic<bool> after{false};
    worker.submit([&after] { after.store(true); });
    gate.open.store(true);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!after.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(after.load());
    EXPECT_FALSE(delivered);
    EXPECT_GE(worker.inFlight(), 1);

    ASSERT_TRUE(testsupport::waitUntil([&] { return delivered; }));
    EXPECT_TRUE(testsupport::waitUntil([&] { return worker.inFlight() == 0; }));
}

TEST(DeviceWorker, AResultForADestroyedTaskStillLeavesTheCount)
{
    QObject context;
    DeviceWorker worker;
    Gate gate;
    bool resumed = false;
    auto task = [&]() -> Co::Task<> {
        const auto job = gate.job();
        co_await Co::runOn(worker, &context, job);
        resumed = true;
    };
    {
        Co::Scope scope;
        scope.spawn(task());
        ASSERT_TRUE(testsupport::waitUntil([&] { return gate.entered.load(); }));
    }
    gate.open.store(true);
    ASSERT_TRUE(testsupport::waitUntil([&] { return worker.inFlight() == 0; }));
    EXPECT_FALSE(resumed);
}

// The awaiting object goes first (a view closed while its pictures are made):
// the worker must neither post to the freed object nor leave the count up.
TEST(DeviceWorker, AJobOutlivingItsContextPostsNothingAndLeavesTheCount)
{
    struct Case {
        const char* name;
        bool finishBeforeTheContextGoes; // result posted, not yet delivered
    };
    for (const Case& c : {Case{"job still running", false}, Case{"result waiting in the event queue", true}}) {
        SCOPED_TRACE(c.name);
        DeviceWorker worker;
        Gate gate;
        bool resumed = false;
        auto context = std::make_unique<QObject>();
        auto scope = std::make_unique<Co::Scope>();
        scope->spawn([&]() -> Co::Task<> {
            const auto job = gate.job();
            co_await Co::runOn(worker, context.get(), job);
            resumed = true;
        }());
        ASSERT_TRUE(testsupport::waitUntil([&] { return gate.entered.load(); }));
        if (c.finishBeforeTheContextGoes) {
            // The worker runs one job at a time: once the next one runs, the
            // first has posted its result. No event is processed meanwhile.
            std::atomic<bool> posted{false};
            worker.submit([&] { posted.store(true); });
            gate.open.store(true);
            while (!posted.load() || worker.inFlight() != 1) // only the undelivered result
                std::this_thread::yield();
        }
        scope.reset();
        context.reset();
        gate.open.store(true);
        ASSERT_TRUE(testsupport::waitUntil([&] { return worker.inFlight() == 0; }));
        EXPECT_FALSE(resumed);
    }
}

TEST(BackgroundJobs, CountsItsJobsAndWaitsForThemWhenDestroyed)
{
    std::atomic<int> done{0};
    Gate gate;
    {
        BackgroundJobs jobs(2);
        for (int i = 0; i < 6; ++i) {
            jobs.submit([&] {
                while (!gate.open.load())
                    std::this_thread::yield();
                done.fetch_add(1);
            });
        }
        EXPECT_EQ(jobs.inFlight(), 6);
        gate.open.store(true);
    }
    EXPECT_EQ(done.load(), 6);
}

} // namespace
