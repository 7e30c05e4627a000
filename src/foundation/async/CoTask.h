#pragma once

// Qt 6.4's moc cannot parse <coroutine>; it needs none of this to read a class that uses it.
#ifndef Q_MOC_RUN

#include <coroutine>
#include <cstddef>
#include <exception>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

/// Coroutines for device and network sequences. A sequence runs on the GUI
/// thread and suspends only where it says `co_await`: for a device job, a
/// background job, a pause or another sequence. Between two suspension points
/// nothing else touches the manager, so each step sees and leaves a
/// consistent state.
///
/// Write `co_await` only as a whole statement or as the initializer of a
/// variable (`const bool ok = co_await armed();`): g++ 12 miscompiles it
/// inside a condition or as a function argument.
///
/// A `Task` starts when it is awaited (it then shares the awaiting task's stop
/// token) or when a `Scope` spawns it. Cancellation is cooperative: a stop
/// request ends pauses early and the sequence reads `stopToken()` where it
/// wants to notice it; device jobs already sent run to their end.
namespace Co {

class Scope;

namespace detail {

void rootFinished(Scope* scope, std::coroutine_handle<> handle) noexcept;

struct PromiseBase {
    std::coroutine_handle<> continuation;
    std::stop_token stopToken;
    Scope* scope = nullptr;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> handle) noexcept
        {
            PromiseBase& promise = handle.promise();
            if (promise.continuation)
                return promise.continuation;
            // A spawned task owns itself: it goes away when it ends.
            if (promise.scope)
                rootFinished(promise.scope, handle);
            handle.destroy();
            return std::noop_coroutine();
        }
        void await_resume() noexcept { }
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void unhandled_exception() noexcept { std::terminate(); }
};

template <typename T>
struct ReturnValue {
    std::optional<T> value;
    void return_value(T v) { value = std::move(v); }
    T take() { return std::move(*value); }
};

template <>
struct ReturnValue<void> {
    void return_void() noexcept { }
    void take() noexcept { }
};

} // namespace detail

/// A sequence that may suspend; `T` is what it gives its awaiter.
template <typename T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::PromiseBase, detail::ReturnValue<T> {
        Task get_return_object() noexcept { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept
        : m_handle(std::exchange(other.m_handle, {}))
    {
    }
    Task& operator=(Task&& other) noexcept
    {
        if (this != &other) {
            if (m_handle)
                m_handle.destroy();
            m_handle = std::exchange(other.m_handle, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task()
    {
        if (m_handle)
            m_handle.destroy();
    }

    struct Awaiter {
        Handle child;
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept
        {
            child.promise().continuation = parent;
            child.promise().stopToken = parent.promise().stopToken;
            return child;
        }
        T await_resume() { return child.promise().take(); }
    };

    Awaiter operator co_await() && noexcept { return Awaiter{m_handle}; }

    /// Gives up ownership of the coroutine frame.
    Handle release() noexcept { return std::exchange(m_handle, {}); }

private:
    explicit Task(Handle handle) noexcept
        : m_handle(handle)
    {
    }
    Handle m_handle;
};

namespace detail {
struct StopTokenAwaiter {
    std::stop_token token;
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) noexcept
    {
        token = handle.promise().stopToken;
        return false; // no suspension: the task goes on at once
    }
    std::stop_token await_resume() noexcept { return token; }
};
} // namespace detail

/// The stop token of the running task:
/// `const std::stop_token stop = co_await Co::stopToken();` then `if (stop.stop_requested())`.
inline detail::StopTokenAwaiter stopToken() noexcept
{
    return {};
}

/// Owns the tasks it spawns until they end. Destroying the scope destroys the
/// tasks still suspended, so their pending jobs and pauses resume nothing.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope() { destroyAll(); }

    /// Starts `task` at once, on the calling thread, with `stop` as its token.
    template <typename T>
    void spawn(Task<T> task, std::stop_token stop = {})
    {
        auto handle = task.release();
        handle.promise().scope = this;
        handle.promise().stopToken = std::move(stop);
        m_roots.push_back(handle);
        handle.resume();
    }

    /// Tasks spawned and not yet ended.
    std::size_t running() const { return m_roots.size(); }

    void destroyAll() noexcept
    {
        while (!m_roots.empty()) {
            const auto handle = m_roots.back();
            m_roots.pop_back();
            handle.destroy();
        }
    }

private:
    friend void detail::rootFinished(Scope* scope, std::coroutine_handle<> handle) noexcept;
    std::vector<std::coroutine_handle<>> m_roots;
};

namespace detail {
inline void rootFinished(Scope* scope, std::coroutine_handle<> handle) noexcept
{
    auto& roots = scope->m_roots;
    for (auto it = roots.begin(); it != roots.end(); ++it) {
        if (*it == handle) {
            roots.erase(it);
            return;
        }
    }
}
} // namespace detail

} // namespace Co

#endif // Q_MOC_RUN
