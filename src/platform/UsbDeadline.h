#pragma once

#include <algorithm>
#include <chrono>

/// A point in time by which a USB phase must be done. `remaining()` never
/// gives 0 while time is left: libusb reads a timeout of 0 as "wait for ever".
class UsbDeadline {
public:
    using Clock = std::chrono::steady_clock;

    explicit UsbDeadline(std::chrono::milliseconds budget)
        : m_end(Clock::now() + budget)
    {
    }

    bool expired() const { return Clock::now() >= m_end; }

    std::chrono::milliseconds remaining() const
    {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(m_end - Clock::now());
        return std::max(left, std::chrono::milliseconds(1));
    }

private:
    Clock::time_point m_end;
};
