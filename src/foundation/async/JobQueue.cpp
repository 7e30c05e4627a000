/*
 * Runs submitted jobs off the caller's thread, either on one dedicated thread fed by two queues or
 * on a Qt pool that ignores the priority. Both count a job in m_inFlight before handing it over
 * and uncount it after it returns, so queued work is already included. Both destructors block
 * until the accepted jobs have run.
 */
#include "foundation/async/JobQueue.h"

#include "foundation/async/HandOff.h"

#include <QThreadPool>

DeviceWorker::DeviceWorker()
    : m_thread([this] { run(); })
{
}

DeviceWorker::~DeviceWorker()
{
    {
        // Set under the lock, so the worker cannot check the wait condition, miss the change and
        // then sleep through the notification.
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void DeviceWorker::submit(std::function<void()> job, Priority priority)
{
    m_inFlight.fetch_add(1);
    {
        std::lock_guard lock(m_mutex);
        (priority == Priority::high ? m_high : m_low).push_back(std::move(job));
    }
    m_wake.notify_one();
}

void DeviceWorker::run()
{
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_closing || !m_high.empty() || !m_low.empty(); });
            auto& queue = !m_high.empty() ? m_high : m_low;
            if (queue.empty())
                return; // closing and nothing left
            job = std::move(queue.front());
            queue.pop_front();
        }
        // Runs unlocked, so other threads, and the job itself, can submit meanwhile.
        job();
        m_inFlight.fetch_sub(1);
    }
}

BackgroundJobs::BackgroundJobs(int maxThreads)
    : m_pool(std::make_unique<QThreadPool>())
{
    m_pool->setMaxThreadCount(maxThreads);
}

BackgroundJobs::~BackgroundJobs()
{
    m_pool->waitForDone();
    Co::detail::HandOff::received();
}

void BackgroundJobs::submit(std::function<void()> job, Priority)
{
    m_inFlight.fetch_add(1);
    auto run = Co::detail::handedOver([this, job = std::move(job)] {
        job();
        // What the job wrote is seen by the destructor once the pool is done.
        const Co::detail::HandOff done;
        m_inFlight.fetch_sub(1);
    });
    const Co::detail::HandOff handOff;
    m_pool->start(std::move(run));
}
