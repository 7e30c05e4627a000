#pragma once

#include "ptp/Sleeper.h"

#include <mutex>
#include <vector>

namespace ptptest {

/// Returns at once and remembers what it was asked to wait; `cancelAll`
/// makes every wait report that it was cut short.
class RecordingSleeper final : public Sleeper {
public:
    bool sleepFor(std::chrono::nanoseconds duration, std::stop_token stop) override
    {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(duration);
        return !m_cancelAll && !stop.stop_requested();
    }

    std::vector<std::chrono::nanoseconds> waits() const
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }

    void setCancelAll(bool cancel)
    {
        std::lock_guard lock(m_mutex);
        m_cancelAll = cancel;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::chrono::nanoseconds> m_waits;
    bool m_cancelAll = false;
};

} // namespace ptptest
