#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

#include <chrono>

namespace uitest {

/// The clock of Qt's animations (scrolls, panels sliding open), moved by the
/// test: for the life of the value every animation of this thread stands
/// still until `run` moves it on. A check that something does not move then
/// needs no waiting and cannot end before the movement would have begun.
class AnimationClock final : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    qint64 elapsed() const override { return m_elapsedMs; }

    /// One frame on.
    void advance() override
    {
        m_elapsedMs += kFrameMs;
        advanceAnimation();
    }

    /// `duration` on, a frame at a time as a screen shows it. What is posted is
    /// handled before each frame: an animation started now joins on the event
    /// loop's next turn.
    void run(std::chrono::milliseconds duration)
    {
        for (qint64 left = duration.count(); left > 0; left -= kFrameMs) {
            QCoreApplication::sendPostedEvents();
            advance();
        }
        QCoreApplication::sendPostedEvents();
    }

protected:
    // Qt reads the time of a run of animations from its start, as its own clock does.
    void start() override
    {
        m_elapsedMs = 0;
        QAnimationDriver::start();
    }

private:
    static constexpr qint64 kFrameMs = 16;
    qint64 m_elapsedMs = 0;
};

} // namespace uitest
