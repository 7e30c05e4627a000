/*
 * Runs Nikon operations as PTP exchanges over one shared session. Strict operations pass the
 * answer through a common check that folds a failed exchange and a non-OK response into one error,
 * then return the payload or nothing. Captures add a second stage, polling the body for readiness
 * after the release is accepted. The 16-bit and 32-bit property methods only convert between
 * numbers and bytes around the raw property calls.
 */
#include "ptp/NikonCameraController.h"

#include "foundation/Log.h"
#include "ptp/NikonPTP.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

namespace {

constexpr std::uint32_t kAnyObject = 0xFFFFFFFF;

/// The response when it is OK, else the failure it stands for.
std::expected<PTPSession::Response, PTPError> checked(PTPSession::Result result)
{
    // There are two ways to fail: here the exchange itself gave no response, below a response
    // arrived with a code that throwIfError turns into an error.
    if (!result)
        return std::unexpected(result.error());
    if (auto ok = result->throwIfError(); !ok)
        return std::unexpected(ok.error());
    // The result was taken by value, so its payload can be moved on to the caller instead of
    // copied.
    return std::move(*result);
}

} // namespace

// The session must not be null, because the operations dereference it directly.
NikonCameraController::NikonCameraController(std::shared_ptr<PTPSession> session)
    : m_session(std::move(session))
{
}

void NikonCameraController::initializeSession()
{
    (void)m_session->send(NikonPTP::toRaw(NikonOpCode::getVendorPropCodes));
}

bool NikonCameraController::waitForDeviceReady(double timeoutSeconds, std::stop_token stop)
{
    using Clock = std::chrono::steady_clock;
    // Written as a negated comparison so that NaN is refused along with zero and negative times.
    if (!(timeoutSeconds > 0))
        return false;
    // The cap of one day keeps the conversion in range: 86,400 s is 8.64e13 ns, well within 64
    // bits, while an infinite or huge time-out would overflow the cast.
    const auto budget = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::min(timeoutSeconds, 24.0 * 3600)));
    const auto deadline = Clock::now() + budget;
    std::chrono::nanoseconds paused{0};
    // With the default of 5 s and pauses of 50 ms, the pause total allows at most 100 polls, even
    // if the clock has hardly moved.
    while (Clock::now() < deadline && paused < budget) {
        // A cancelled wait ends here rather than polling the camera flat out until the deadline.
        if (stop.stop_requested())
            return false;
        const auto answer = m_session->send(NikonPTP::toRaw(NikonOpCode::deviceReady), {}, std::nullopt, true);
        if (!answer) {
            Log::shared().error("nikon.ready", QStringLiteral("deviceReady error: ") + answer.error().message());
            return false;
        }
        // Only Device Busy leads to another round; OK ends the wait with success and other codes
        // end it as failure.
        if (answer->code == PTPResponse::ok)
            return true;
        if (answer->code != PTPResponse::deviceBusy)
            return false;
        // A sleep that reports false ends the wait without sending another poll.
        if (!m_session->sleeper()->sleepFor(kReadyPollPause, stop))
            return false;
        paused += kReadyPollPause;
    }
    return false;
}

NikonCameraController::Result<void> NikonCameraController::capture(
    std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, std::stop_token stop)
{
    // A refused release returns before the wait, so readiness is polled only for a picture that
    // was accepted.
    const auto released = checked(m_session->send(opcode, parameters));
    if (!released)
        return std::unexpected(released.error());
    // A body still busy after the wait has taken the picture all the same.
    (void)waitForDeviceReady(kCaptureReadyTimeoutSeconds, std::move(stop));
    return {};
}

NikonCameraController::Result<void> NikonCameraController::captureToSDRAM(std::stop_token stop)
{
    return capture(NikonPTP::toRaw(NikonOpCode::initiateCaptureRecInSdram), {kAnyObject}, std::move(stop));
}

NikonCameraController::Result<void> NikonCameraController::captureToMedia(std::stop_token stop)
{
    // This operation takes two parameters where the SDRAM one takes a single one, which is why the
    // shared helper accepts a list.
    return capture(NikonPTP::toRaw(NikonOpCode::initiateCaptureRecInMedia), {kAnyObject, 0}, std::move(stop));
}

NikonCameraController::Result<void> NikonCameraController::autofocus()
{
    const auto answer = checked(m_session->send(NikonPTP::toRaw(NikonOpCode::afDrive)));
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

NikonCameraController::Result<std::vector<NikonEvent>> NikonCameraController::getEvents()
{
    // The code is checked before parsing, so a refused fetch comes back as an error and not as an
    // empty list of events.
    const auto answer = checked(m_session->send(NikonPTP::toRaw(NikonOpCode::getEvent), {}, std::nullopt, true));
    if (!answer)
        return std::unexpected(answer.error());
    return NikonEvent::parseAll(answer->data);
}

NikonCameraController::Result<QByteArray> NikonCameraController::downloadObject(std::uint32_t handle)
{
    // The answer is deliberately not const: moving from a const object would silently copy the
    // whole image.
    auto answer = checked(m_session->send(PTPOpcode::getObject, {handle}));
    if (!answer)
        return std::unexpected(answer.error());
    return std::move(answer->data);
}

void NikonCameraController::clearSDRAM(std::uint32_t handle)
{
    (void)m_session->send(NikonPTP::toRaw(NikonOpCode::delImageSDRAM), {handle});
}

NikonCameraController::Result<QByteArray> NikonCameraController::getProperty(std::uint16_t code)
{
    auto answer = checked(m_session->send(PTPOpcode::getDevicePropValue, {code}));
    if (!answer)
        return std::unexpected(answer.error());
    return std::move(answer->data);
}

NikonCameraController::Result<std::optional<std::uint16_t>> NikonCameraController::getProperty16(std::uint16_t code)
{
    auto data = getProperty(code);
    if (!data)
        return std::unexpected(data.error());
    // Callers have two levels to test: the outer error means the exchange failed, the inner empty
    // optional means the answer held fewer than two bytes.
    return PTPDecoder(*data).readUInt16();
}

NikonCameraController::Result<std::optional<std::uint32_t>> NikonCameraController::getProperty32(std::uint16_t code)
{
    auto data = getProperty(code);
    if (!data)
        return std::unexpected(data.error());
    return PTPDecoder(*data).readUInt32();
}

NikonCameraController::Result<void> NikonCameraController::setProperty(std::uint16_t code, const QByteArray& value)
{
    // The property code travels as the command parameter, the value as the data sent with it.
    const auto answer = checked(m_session->send(PTPOpcode::setDevicePropValue, {code}, value));
    if (!answer)
        return std::unexpected(answer.error());
    return {};
}

NikonCameraController::Result<void> NikonCameraController::setProperty16(std::uint16_t code, std::uint16_t value)
{
    // The payload is two bytes here and four in setProperty32, so the caller must pick the method
    // that matches the property's data type.
    PTPEncoder data;
    data.writeUInt16(value);
    return setProperty(code, data.data);
}

NikonCameraController::Result<void> NikonCameraController::setProperty32(std::uint16_t code, std::uint32_t value)
{
    PTPEncoder data;
    data.writeUInt32(value);
    return setProperty(code, data.data);
}
