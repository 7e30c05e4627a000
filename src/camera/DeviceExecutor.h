#pragma once

#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "foundation/async/Scheduler.h"

#include <QFuture>
#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <stop_token>

/// Where the Canon manager's sequences, and the live view's, wait: the worker that owns the
/// camera (one job at a time, tethering before catalogue work), the background pool
/// (decoding, disk), pauses on the scheduler and requests to the camera device. Every
/// awaiter resumes on the GUI thread of the context object, the manager, and is dropped
/// with it. It counts what is under way, so tests on a virtual clock know when all is done.
class DeviceExecutor {
public:
    DeviceExecutor(QObject& context, std::shared_ptr<Scheduler> scheduler);
    DeviceExecutor(const DeviceExecutor&) = delete;
    DeviceExecutor& operator=(const DeviceExecutor&) = delete;

    /// Runs `job` on the worker that owns the camera; a named object (see `Co::runOn`).
    template <typename F>
    auto onDevice(F& job, JobQueue::Priority priority = JobQueue::Priority::high)
    {
        return Co::runOn(*m_worker, m_context, job, priority);
    }
    /// The same on the background pool.
    template <typename F>
    auto inBackground(F& job)
    {
        return Co::runOn(*m_background, m_context, job);
    }
    auto pause(std::chrono::nanoseconds duration, std::stop_token wake = {})
    {
        return Co::sleepFor(*m_scheduler, m_context, duration, std::move(wake));
    }
    /// Awaits a request to the camera device (a named future, see `Co::runOn`).
    template <typename T>
    auto fromCamera(QFuture<T>& request)
    {
        return Co::result(request, m_context, &m_deviceRequests);
    }
    Scheduler& scheduler() const { return *m_scheduler; }
    std::chrono::nanoseconds now() const { return m_scheduler->now(); }

    /// Hands `job` to the camera's worker without waiting for it.
    void submitToDevice(std::function<void()> job) { m_worker->submit(std::move(job)); }
    /// Hands `job` to the background pool without waiting for it.
    void submitInBackground(std::function<void()> job) { m_background->submit(std::move(job)); }
    /// The background pool, for work that others await on their own (a photo's decode).
    JobQueue& backgroundJobs() { return *m_background; }
    /// A request whose answer comes as a signal of the camera device (the session's opening):
    /// counted from `requestSent` until `requestAnswered`.
    void requestSent() { ++m_deviceRequests; }
    void requestAnswered() { --m_deviceRequests; }

    /// Device jobs, background jobs and requests to the camera device not yet answered.
    int jobsInFlight() const
    {
        return (m_worker ? m_worker->inFlight() : 0) + (m_background ? m_background->inFlight() : 0) + m_deviceRequests;
    }

    /// Runs the jobs already handed to the worker, then ends it and the pool; nothing runs after.
    void shutDown();

private:
    QObject* m_context;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<DeviceWorker> m_worker = std::make_unique<DeviceWorker>();
    std::unique_ptr<BackgroundJobs> m_background = std::make_unique<BackgroundJobs>();
    int m_deviceRequests = 0;
};
