#pragma once

#include <array>
#include <optional>
#include <stop_token>

/// The Canon manager's background loops, one entry per kind. A loop counts as running
/// exactly while its entry holds its stop source: `stop` requests the stop and forgets
/// the entry in one step, so "running" never outlives a stop or a disconnect (the loop's
/// coroutine sees its token and ends at its next turn, changing nothing here).
class TetherLoops {
public:
    enum class Loop {
        /// Polls the camera's events and collects the announced handles (the capture session).
        collector,
        /// Downloads the queued handles (the capture session).
        downloader,
        /// The tether screen's auto-poller: polls and downloads what it finds.
        autoPoller,
        /// Lists the scratch folder now and then, for the program's life.
        scratchRefresh,
    };

    /// Stops the loop of this kind when one runs and records a new one; its stop token.
    std::stop_token start(Loop loop);
    /// Stops the loop of this kind; true when one was running.
    bool stop(Loop loop);
    /// Stops the loops that talk to the camera (all but the scratch refresh); true when one was running.
    bool stopCameraLoops();

    bool isRunning(Loop loop) const { return m_loops[index(loop)].has_value(); }
    /// The collector and the downloader both run.
    bool isSessionRunning() const { return isRunning(Loop::collector) && isRunning(Loop::downloader); }

private:
    static constexpr std::size_t index(Loop loop) { return static_cast<std::size_t>(loop); }

    std::array<std::optional<std::stop_source>, 4> m_loops;
};
