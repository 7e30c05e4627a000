/*
 * Provides one shared sleeper on real time, whose wait a stop token can interrupt.
 */
#include "ptp/Sleeper.h"

#include <condition_variable>
#include <mutex>

namespace {

class SystemSleeper final : public Sleeper {
public:
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override
    {
        // Local to the call, so threads sleeping at once do not share a lock.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // Nothing notifies: only a stop request ends the wait early.
        wake.wait_for(lock, stop, duration, [] { return false; });
        // Asks the token, so a stop that arrives just as the time runs out also gives false.
        return !stop.stop_requested();
    }
};

} // namespace

std::shared_ptr<Sleeper> Sleeper::system()
{
    static const auto sleeper = std::make_shared<SystemSleeper>();
    return sleeper;
}
