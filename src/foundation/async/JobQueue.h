#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class QThreadPool;

/// Somewhere blocking work runs off the GUI thread.
class JobQueue {
public:
    enum class Priority {
        /// Work the operator is waiting for (a camera's polls, downloads, shutter, live view).
        high,
        /// Work that may wait behind it (a camera roll's catalogue).
        low,
    };

    virtual ~JobQueue() = default;
    virtual void submit(std::function<void()> job, Priority priority = Priority::high) = 0;

    /// Jobs submitted whose work or whose result is not yet through: a job
    /// counts until the result it posts to the GUI thread has been delivered.
    int inFlight() const { return m_inFlight.load() + m_undelivered->load(); }

    /// A job's result is posted (any thread) and delivered (GUI thread).
    void resultPosted() { m_undelivered->fetch_add(1); }
    void resultDelivered() { m_undelivered->fetch_sub(1); }
    /// The same count, shared: a result dropped unrun with its receiver may
    /// be dropped after the queue is gone (a receiver owning its queue).
    std::shared_ptr<std::atomic<int>> undeliveredCount() const { return m_undelivered; }

protected:
    std::atomic<int> m_inFlight{0};
    std::shared_ptr<std::atomic<int>> m_undelivered = std::make_shared<std::atomic<int>>(0);
};

/// The thread that owns one device or connection: it runs its jobs one at a
/// time, high-priority jobs before low ones, each in the order submitted.
/// Destroying it runs the jobs already queued and then joins the thread.
class DeviceWorker final : public JobQueue {
public:
    DeviceWorker();
    ~DeviceWorker() override;
    DeviceWorker(const DeviceWorker&) = delete;
    DeviceWorker& operator=(const DeviceWorker&) = delete;

    void submit(std::function<void()> job, Priority priority = Priority::high) override;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_high;
    std::deque<std::function<void()>> m_low;
    bool m_closing = false;
    std::thread m_thread;
};

/// Decoding and disk writes, several at once, on a pool of its own.
/// Destroying it waits for the jobs it started.
class BackgroundJobs final : public JobQueue {
public:
    explicit BackgroundJobs(int maxThreads = 4);
    ~BackgroundJobs() override;
    BackgroundJobs(const BackgroundJobs&) = delete;
    BackgroundJobs& operator=(const BackgroundJobs&) = delete;

    void submit(std::function<void()> job, Priority priority = Priority::high) override;

private:
    std::unique_ptr<QThreadPool> m_pool;
};
