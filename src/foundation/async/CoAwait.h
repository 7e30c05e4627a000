#pragma once

// Qt 6.4's moc cannot parse <coroutine>; it needs none of this to read a class that uses it.
#ifndef Q_MOC_RUN

#include "foundation/async/CoTask.h"
#include "foundation/async/HandOff.h"
#include "foundation/async/JobQueue.h"
#include "foundation/async/Scheduler.h"
#include "foundation/async/WhenFinished.h"

#include <QFuture>
#include <QMetaObject>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPromise>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

// What a sequence can wait for besides another sequence: a job on a
// queue off the GUI thread, and a pause. Both resume the sequence on the
// thread of a context object (the GUI thread) through its event queue; when
// the sequence was destroyed in the meantime, nothing is resumed.
namespace Co {

namespace detail {

/// Hands functions from any thread to a context object's thread. The context
/// may be destroyed while a worker still holds the box: it then refuses the
/// post, where a bare pointer would name freed memory. Made on the context's
/// thread.
class Mailbox {
public:
    static std::shared_ptr<Mailbox> to(QObject* context)
    {
        auto box = std::make_shared<Mailbox>();
        box->m_context = context;
        // Runs in the context's destructor, before Qt drops the events posted to it.
        box->m_watch = QObject::connect(context, &QObject::destroyed, [weak = std::weak_ptr<Mailbox>(box)] {
            if (auto alive = weak.lock()) {
                const QMutexLocker lock(&alive->m_mutex);
                alive->m_context = nullptr;
            }
        });
        return box;
    }

    ~Mailbox() { QObject::disconnect(m_watch); }

    /// Queues `function` on the context's thread; false when the context is gone.
    template <typename F>
    bool post(F&& function)
    {
        const QMutexLocker lock(&m_mutex);
        if (!m_context)
            return false;
        const HandOff handOff;
        QMetaObject::invokeMethod(m_context, handedOver(std::forward<F>(function)), Qt::QueuedConnection);
        return true;
    }

private:
    QMutex m_mutex;
    QObject* m_context = nullptr;
    QMetaObject::Connection m_watch;
};

/// Counts a posted result as delivered when the function carrying it is run
/// or dropped unrun (its context destroyed first, perhaps after the queue).
class DeliveryCount {
public:
    explicit DeliveryCount(std::shared_ptr<std::atomic<int>> undelivered)
        : m_undelivered(std::move(undelivered))
    {
        m_undelivered->fetch_add(1);
    }
    DeliveryCount(const DeliveryCount&) = delete;
    DeliveryCount& operator=(const DeliveryCount&) = delete;
    ~DeliveryCount() { m_undelivered->fetch_sub(1); }

private:
    std::shared_ptr<std::atomic<int>> m_undelivered;
};

template <typename R>
using Stored = std::conditional_t<std::is_void_v<R>, std::monostate, R>;

template <typename R>
struct JobState {
    std::coroutine_handle<> handle;
    std::optional<Stored<R>> result;
};

template <typename F>
class JobAwaiter {
public:
    using R = std::invoke_result_t<F&>;

    JobAwaiter(JobQueue& queue, QObject* context, const F& job, JobQueue::Priority priority)
        : m_queue(queue)
        , m_context(context)
        , m_job(job)
        , m_priority(priority)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<JobState<R>>();
        m_state->handle = handle;
        m_queue.submit(
            [job = std::move(m_job), weak = std::weak_ptr<JobState<R>>(m_state), box = Mailbox::to(m_context),
                queue = &m_queue]() mutable {
                auto result = std::make_shared<Stored<R>>();
                if constexpr (std::is_void_v<R>)
                    job();
                else
                    *result = job();
                auto count = std::make_shared<DeliveryCount>(queue->undeliveredCount());
                box->post([weak, result, count = std::move(count)]() mutable {
                    count.reset();
                    if (auto alive = weak.lock()) {
                        alive->result = std::move(*result);
                        alive->handle.resume();
                    }
                });
            },
            m_priority);
    }

    R await_resume()
    {
        if constexpr (!std::is_void_v<R>)
            return std::move(*m_state->result);
    }

private:
    JobQueue& m_queue;
    QObject* m_context;
    F m_job;
    JobQueue::Priority m_priority;
    std::shared_ptr<JobState<R>> m_state;
};

struct SleepState {
    std::coroutine_handle<> handle;
    bool done = false;
    bool completed = false;
    Scheduler::Cancel cancelTimer;

    void finish(bool fullLength)
    {
        if (done)
            return;
        done = true;
        completed = fullLength;
        if (!fullLength && cancelTimer)
            cancelTimer();
        handle.resume();
    }
};

class SleepAwaiter {
public:
    SleepAwaiter(Scheduler& scheduler, QObject* context, std::chrono::nanoseconds duration, std::stop_token wake = {})
        : m_scheduler(scheduler)
        , m_context(context)
        , m_duration(duration)
        , m_wake(std::move(wake))
    {
    }
    SleepAwaiter(const SleepAwaiter&) = delete;
    SleepAwaiter& operator=(const SleepAwaiter&) = delete;
    ~SleepAwaiter()
    {
        // Destroyed while waiting (its task was destroyed): the timer must not outlive it.
        if (m_state && !m_state->done && m_state->cancelTimer)
            m_state->cancelTimer();
    }

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle)
    {
        const std::stop_token stop = handle.promise().stopToken;
        if (stop.stop_requested() || m_wake.stop_requested())
            return false; // cut short before it began
        m_state = std::make_shared<SleepState>();
        m_state->handle = handle;
        const std::weak_ptr<SleepState> weak = m_state;
        m_state->cancelTimer = m_scheduler.schedule(m_duration, m_context, [weak] {
            if (auto alive = weak.lock())
                alive->finish(true);
        });
        // A stop may be requested on any thread; the task resumes on its own.
        const auto cutShort = [weak, box = Mailbox::to(m_context)] {
            box->post([weak] {
                if (auto alive = weak.lock())
                    alive->finish(false);
            });
        };
        m_onStop.emplace(stop, std::function<void()>(cutShort));
        if (m_wake.stop_possible())
            m_onWake.emplace(m_wake, std::function<void()>(cutShort));
        return true;
    }

    /// False when the pause was cut short.
    bool await_resume() const noexcept { return m_state && m_state->completed; }

private:
    Scheduler& m_scheduler;
    QObject* m_context;
    std::chrono::nanoseconds m_duration;
    std::stop_token m_wake;
    std::shared_ptr<SleepState> m_state;
    std::optional<std::stop_callback<std::function<void()>>> m_onStop;
    std::optional<std::stop_callback<std::function<void()>>> m_onWake;
};

template <typename T>
class FutureAwaiter {
public:
    FutureAwaiter(QFuture<T>& future, QObject* context, int* pending)
        : m_future(future)
        , m_context(context)
        , m_pending(pending)
    {
    }

    bool await_ready() const noexcept { return false; }

    void await_suspend(std::coroutine_handle<> handle)
    {
        m_state = std::make_shared<State>();
        m_state->handle = handle;
        if (m_pending)
            ++*m_pending;
        const std::weak_ptr<State> weak = m_state;
        // Always through the context's event queue, never inside this call (a
        // future already finished is answered at once); whether or not the
        // awaiting task still exists, the count goes down.
        whenFinished(m_future, m_context, [weak, pending = m_pending, context = m_context](std::optional<T> value) {
            const HandOff handOff;
            QMetaObject::invokeMethod(context, handedOver([weak, pending, value = std::move(value)]() mutable {
                if (pending)
                    --*pending;
                if (auto alive = weak.lock()) {
                    alive->value = std::move(value);
                    alive->handle.resume();
                }
            }),
                Qt::QueuedConnection);
        });
    }

    /// None when the future was cancelled.
    std::optional<T> await_resume() { return std::move(m_state->value); }

private:
    struct State {
        std::coroutine_handle<> handle;
        std::optional<T> value;
    };
    QFuture<T>& m_future;
    QObject* m_context;
    int* m_pending;
    std::shared_ptr<State> m_state;
};

} // namespace detail

/// Awaits the result of `future` on `context`'s thread; none when the future
/// is cancelled. `pending`, when given, counts the futures being awaited.
template <typename T>
detail::FutureAwaiter<T> result(QFuture<T>& future, QObject* context, int* pending = nullptr)
{
    return detail::FutureAwaiter<T>(future, context, pending);
}

/// Awaits `job()` run on `queue`; gives its result. The job must not touch
/// GUI-thread state: it gets what it needs by value or by shared pointer.
///
/// The job is a named object, never a lambda written inside the `co_await`
/// expression: g++ 12 destroys such a temporary twice, releasing what it
/// captured one time too many. Taking `F&` turns that mistake into a compile error.
template <typename F>
detail::JobAwaiter<std::remove_const_t<F>> runOn(
    JobQueue& queue, QObject* context, F& job, JobQueue::Priority priority = JobQueue::Priority::high)
{
    return detail::JobAwaiter<std::remove_const_t<F>>(queue, context, job, priority);
}

/// Pauses the running task for `duration` on `scheduler`; a stop request
/// ends the pause early, and so does a stop of `wake` (work that came in
/// meanwhile, without stopping the task). Gives false when the pause was cut short.
inline detail::SleepAwaiter sleepFor(
    Scheduler& scheduler, QObject* context, std::chrono::nanoseconds duration, std::stop_token wake = {})
{
    return detail::SleepAwaiter(scheduler, context, duration, std::move(wake));
}

/// Runs `task` in `scope` and hands its result over as a future, for callers
/// outside the coroutines. The future is cancelled when the scope ends the task first.
template <typename T>
QFuture<T> spawnAsFuture(Scope& scope, Task<T> task)
{
    auto promise = std::make_shared<QPromise<T>>();
    promise->start();
    QFuture<T> future = promise->future();
    scope.spawn([](Task<T> work, std::shared_ptr<QPromise<T>> target) -> Task<> {
        T result = co_await std::move(work);
        target->addResult(std::move(result));
        target->finish();
    }(std::move(task), promise));
    return future;
}

} // namespace Co

#endif // Q_MOC_RUN
