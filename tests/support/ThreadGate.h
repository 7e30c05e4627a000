#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace testsupport {

/// Holds worker threads at a point of the test's choosing until the test
/// opens it: an order of finishing made certain, where a sleep in the worker
/// would only make it likely.
class ThreadGate {
public:
    /// Blocks the calling thread until the gate is open; after half a minute it
    /// goes on anyway, so that a test that never opens it fails instead of hanging.
    void pass()
    {
        std::unique_lock lock(m_mutex);
        ++m_held;
        m_changed.notify_all();
        m_changed.wait_for(lock, std::chrono::seconds(30), [this] { return m_open; });
        --m_held;
    }

    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    /// Threads waiting at the gate now.
    int held() const
    {
        std::lock_guard lock(m_mutex);
        return m_held;
    }

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
    int m_held = 0;
};

} // namespace testsupport
