#pragma once

#include <chrono>
#include <memory>
#include <stop_token>

/// Waits of the PTP layer (busy retries, pauses between attempts) go through
/// a sleeper so tests can run them without sleeping.
class Sleeper {
public:
    virtual ~Sleeper() = default;

    /// Waits `duration` or until `stop` is requested; false when the wait was cut short.
    virtual bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) = 0;

    /// The real clock.
    static std::shared_ptr<Sleeper> system();
};
