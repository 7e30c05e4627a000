#pragma once

#include "foundation/async/Scheduler.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace testsupport {

/// The real clock and timers, with jumps: `jump` moves the time forward at
/// once, as minutes passing between two customers, without a test waiting them.
class JumpingClock final : public Scheduler {
public:
    std::chrono::nanoseconds now() const override { return m_real->now() + std::chrono::nanoseconds(m_jumped.load()); }

    Cancel schedule(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fire) override
    {
        return m_real->schedule(delay, context, std::move(fire));
    }

    void jump(std::chrono::nanoseconds by) { m_jumped += by.count(); }

private:
    std::shared_ptr<Scheduler> m_real = Scheduler::system();
    std::atomic<std::chrono::nanoseconds::rep> m_jumped{0};
};

} // namespace testsupport
