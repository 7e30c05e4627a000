// The controller's shared pattern and remote mode.
#include "ptp/CanonCameraController.h"

#include "foundation/Paths.h"
#include "ptp/CanonEOSOpcode.h"

// An empty function tests false and is replaced by a probe that measures the scratch directory
// each time it is called, not once at construction.
CanonCameraController::CanonCameraController(std::shared_ptr<PTPSession> session, CapacityProbe capacity)
    : m_session(std::move(session))
    , m_capacity(capacity ? std::move(capacity) : [] { return HostCapacity::ofFileSystem(Paths::scratchDirectory()); })
{
}

CanonCameraController::Result<void> CanonCameraController::sendStrict(
    std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, const std::optional<QByteArray>& payload)
{
    // Failure has two layers: the exchange itself can fail, or it can succeed and carry a refusal
    // code, which throwIfError turns into an error. Neither is retried here.
    const auto response = m_session->send(opcode, parameters, payload);
    if (!response)
        return std::unexpected(response.error());
    return response->throwIfError();
}

CanonCameraController::Result<void> CanonCameraController::setRemoteModeOnly()
{
    return sendStrict(CanonEOSOpcode::setRemoteMode, {1});
}

CanonCameraController::Result<void> CanonCameraController::setEventModeOnly()
{
    return sendStrict(CanonEOSOpcode::setEventMode, {1});
}

// Differs from setEventModeOnly only in the value sent, 2 instead of 1. The record of remote mode
// is not touched.
CanonCameraController::Result<void> CanonCameraController::setEventModeInterrupt()
{
    return sendStrict(CanonEOSOpcode::setEventMode, {2});
}

CanonCameraController::Result<void> CanonCameraController::enterRemoteMode()
{
    if (m_hasEnteredRemoteMode.load())
        return {};
    if (auto result = setRemoteModeOnly(); !result)
        return result;
    if (auto result = setEventModeOnly(); !result)
        return result;
    // Recorded only once both commands are accepted. If the event mode is refused, the record
    // stays false and the next call sends both again.
    m_hasEnteredRemoteMode.store(true);
    return {};
}

void CanonCameraController::leaveRemoteMode(std::stop_token stop)
{
    if (!m_hasEnteredRemoteMode.load())
        return;
    // The outcome is not looked at: the camera may already be gone.
    (void)m_session->sendWithBusyRetry(CanonEOSOpcode::setRemoteMode, {0}, std::nullopt, false,
        PTPSession::kDefaultRetryDelay, PTPSession::kDefaultMaxRetries, stop);
    // Cleared after the exchange whatever came of it, so hasEnteredRemoteMode() stays true during
    // the retries and a later enterRemoteMode sends its commands anew.
    m_hasEnteredRemoteMode.store(false);
}

CanonCameraController::Result<void> CanonCameraController::leaveRemoteModeReporting(std::stop_token stop)
{
    const auto response = m_session->sendWithBusyRetry(CanonEOSOpcode::setRemoteMode, {0}, std::nullopt, false,
        PTPSession::kDefaultRetryDelay, PTPSession::kDefaultMaxRetries, stop);
    // Dropped before the answer is examined, so both error paths below leave the record false as
    // well.
    m_hasEnteredRemoteMode.store(false);
    if (!response)
        return std::unexpected(response.error());
    return response->throwIfError();
}

CanonCameraController::Result<CanonCameraController::LiveViewData> CanonCameraController::getLiveViewData(
    std::uint32_t bufferHint)
{
    auto response = m_session->send(CanonEOSOpcode::getViewFinderData, {bufferHint, 0, 0});
    if (!response)
        return std::unexpected(response.error());
    if (auto ok = response->throwIfError(); !ok)
        return std::unexpected(ok.error());
    // The camera may answer with fewer than two parameters, and a missing one reads as 0: a single
    // parameter 5 gives allocationResult 5 and totalSize 0. Only the data is moved out of the
    // response, so this reference stays usable.
    const auto& params = response->parameters;
    return LiveViewData{
        std::move(response->data), params.size() > 0 ? params[0] : 0u, params.size() > 1 ? params[1] : 0u};
}
