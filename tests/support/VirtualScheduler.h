#pragma once

#include "foundation/async/Scheduler.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <utility>

namespace cameratest {

/// A clock that moves only when a test fires the next timer, so that seconds
/// of camera pauses take no time. GUI thread only.
class VirtualScheduler final : public Scheduler {
public:
    std::chrono::nanoseconds now() const override { return m_now; }

    Cancel schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fire) override
    {
        auto alive = std::make_shared<bool>(true);
        const auto due = m_now + std::max(delay, std::chrono::nanoseconds(0));
        m_timers.emplace(std::pair(due, m_sequence++), Timer{QPointer<QObject>(context), std::move(fire), alive});
        return [alive] { *alive = false; };
    }

    /// Fires the earliest live timer due by `limit`, moving the clock to it; false when there is none.
    bool fireNext(std::chrono::nanoseconds limit)
    {
        while (!m_timers.empty()) {
            auto node = m_timers.extract(m_timers.begin());
            if (!*node.mapped().alive || !node.mapped().context)
                continue;
            if (node.key().first > limit) {
                m_timers.insert(std::move(node));
                return false;
            }
            m_now = std::max(m_now, node.key().first);
            *node.mapped().alive = false;
            node.mapped().fire();
            return true;
        }
        return false;
    }

    void advance(std::chrono::nanoseconds by) { m_now += by; }

    /// Timers neither fired nor cancelled, whose context still exists.
    std::size_t liveTimers() const
    {
        return std::count_if(m_timers.begin(), m_timers.end(),
            [](const auto& entry) { return *entry.second.alive && entry.second.context; });
    }

private:
    struct Timer {
        QPointer<QObject> context;
        std::function<void()> fire;
        std::shared_ptr<bool> alive;
    };
    std::chrono::nanoseconds m_now{std::chrono::hours(1)};
    std::uint64_t m_sequence = 0;
    std::map<std::pair<std::chrono::nanoseconds, std::uint64_t>, Timer> m_timers;
};

/// Drives a camera manager on `clock` until `done` holds: the event loop, the
/// manager's jobs (`jobsInFlight`) and, when nothing else is left to do, the
/// next timer. False when `done` never holds within `budget` of virtual time
/// (or a minute of real time).
inline bool runUntilDone(VirtualScheduler& clock, const std::function<int()>& jobsInFlight,
    const std::function<bool()>& done, std::chrono::nanoseconds budget)
{
    using namespace std::chrono_literals;
    const auto limit = clock.now() + budget;
    const auto realDeadline = std::chrono::steady_clock::now() + 60s;
    for (;;) {
        QCoreApplication::processEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > realDeadline)
            return false;
        if (jobsInFlight() > 0) {
            std::this_thread::sleep_for(20us);
            continue;
        }
        // Results posted by the last jobs are delivered before the clock moves.
        QCoreApplication::processEvents();
        if (done())
            return true;
        if (jobsInFlight() > 0)
            continue;
        if (!clock.fireNext(limit))
            return done();
    }
}

/// Drives a camera manager on `clock` for `duration` of virtual time: its work
/// and timers run as they fall due, and the clock ends exactly that far on.
inline void runForDuration(
    VirtualScheduler& clock, const std::function<int()>& jobsInFlight, std::chrono::nanoseconds duration)
{
    const auto end = clock.now() + duration;
    runUntilDone(
        clock, jobsInFlight, [] { return false; }, duration);
    if (clock.now() < end)
        clock.advance(end - clock.now());
}

} // namespace cameratest
