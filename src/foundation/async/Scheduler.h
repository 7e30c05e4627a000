#pragma once

#include <chrono>
#include <functional>
#include <memory>

class QObject;

/// The clock and the timers of a sequence's pauses (poll cadence, idle
/// waits, retry delays). Tests give a virtual one, so that a minute of device
/// or network work runs in milliseconds without sleeping.
class Scheduler {
public:
    using Cancel = std::function<void()>;

    virtual ~Scheduler() = default;

    /// A monotonic time: only differences mean anything.
    virtual std::chrono::nanoseconds now() const = 0;

    /// Calls `fire` once, on `context`'s thread, after `delay`, unless the
    /// returned function is called first (on that same thread).
    virtual Cancel schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fire) = 0;

    /// The real clock, with Qt timers.
    static std::shared_ptr<Scheduler> system();
};
