/*
 * Keeps one optional stop source per kind of loop; starting a kind first stops the one before it.
 */
#include "camera/TetherLoops.h"

std::stop_token TetherLoops::start(Loop loop)
{
    stop(loop);
    return m_loops[index(loop)].emplace().get_token();
}

bool TetherLoops::stop(Loop loop)
{
    std::optional<std::stop_source>& running = m_loops[index(loop)];
    if (!running)
        return false;
    // The request comes before the reset: destroying a stop source requests no stop, so the loop
    // would run on.
    running->request_stop();
    running.reset();
    return true;
}

bool TetherLoops::stopCameraLoops()
{
    // Each one is stopped: no short-circuit.
    const bool collector = stop(Loop::collector);
    const bool downloader = stop(Loop::downloader);
    const bool autoPoller = stop(Loop::autoPoller);
    return collector || downloader || autoPoller;
}
