// Shutter, focus and the camera's control lock.
#include "ptp/CanonCameraController.h"

#include "foundation/Log.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"

#include <cstdio>

namespace {

// Press states of RemoteReleaseOn/Off.
constexpr std::uint32_t kHalfPress = 1;
// Never pressed here; it is sent only by releaseAllShutterModes.
constexpr std::uint32_t kMiddlePress = 2;
constexpr std::uint32_t kFullPress = 3;

// These two opcodes are local to this file and have no row in CanonEOSOpcode::table().
constexpr std::uint16_t kSetUILock = 0x911B;
constexpr std::uint16_t kResetUILock = 0x911C;

constexpr auto kHalfPressHold = std::chrono::milliseconds(500);

// Diagnostic lines that go to standard output rather than the log.
void printLine(const QString& line)
{
    // The lines hold arrows and emoji, hence UTF-8 and a write by byte count. The flush makes each
    // line appear at once even when standard output is buffered.
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

} // namespace

// Shared by takePicture and takeShotOnly. The response code is appended directly to failurePrefix,
// so that text has to end in "0x".
CanonCameraController::Result<void> CanonCameraController::pressShutter(
    const char* startLine, const char* failurePrefix)
{
    Log::shared().debug("ptp", QString::fromUtf8(startLine));
    const auto response = m_session->send(CanonEOSOpcode::remoteReleaseOn, {kFullPress, 0});
    if (!response)
        return std::unexpected(response.error());
    if (!response->isOK()) {
        // A refused press is never followed by a release.
        Log::shared().error("ptp", QString::fromUtf8(failurePrefix) + ptpHex4(response->code));
        return response->throwIfError();
    }
    // The result reports whether the press was accepted; the reply to the release is ignored.
    Log::shared().debug("ptp", QStringLiteral("shutter fired \u2014 releasing immediately"));
    (void)m_session->send(CanonEOSOpcode::remoteReleaseOff, {kFullPress});
    return {};
}

CanonCameraController::Result<void> CanonCameraController::takePicture()
{
    return pressShutter("PressShutterButton(3) \u2014 AF+shutter combined\u2026", "PressShutterButton(3) failed: 0x");
}

// Sends the same full press as takePicture; only the log texts differ.
CanonCameraController::Result<void> CanonCameraController::takeShotOnly()
{
    return pressShutter("takeShotOnly \u2014 RemoteReleaseOn(3)\u2026", "takeShotOnly failed: 0x");
}

// Goes from full press down to half press. Replies are dropped, so a refusal for one state does
// not keep the others from being sent.
void CanonCameraController::releaseAllShutterModes()
{
    for (const std::uint32_t state : {kFullPress, kMiddlePress, kHalfPress})
        (void)m_session->send(CanonEOSOpcode::remoteReleaseOff, {state}, std::nullopt, true);
}

// In standard PTP the two zeros leave storage and object format to the camera. InitiateCapture is
// a single operation, so no release follows as it does in pressShutter.
CanonCameraController::Result<void> CanonCameraController::takePictureStandardPTP()
{
    Log::shared().debug(
        "ptp", QStringLiteral("trying standard PTP InitiateCapture (0x100E) \u2014 no vendor commands"));
    const auto response = m_session->send(PTPOpcode::initiateCapture, {0, 0});
    if (!response)
        return std::unexpected(response.error());
    if (!response->isOK()) {
        Log::shared().error("ptp", QStringLiteral("standard InitiateCapture failed: 0x") + ptpHex4(response->code));
        return response->throwIfError();
    }
    Log::shared().debug("ptp", QStringLiteral("standard InitiateCapture OK"));
    return {};
}

CanonCameraController::Result<void> CanonCameraController::autoFocus(std::stop_token stop)
{
    if (auto entered = enterRemoteMode(); !entered)
        return entered;
    const auto focus = m_session->send(CanonEOSOpcode::doAf);
    if (!focus)
        return std::unexpected(focus.error());
    // Only a refusal by the camera leads to the half press below; a failed send has already
    // returned its error.
    if (focus->isOK())
        return {};
    // Bodies that refuse DoAf focus on a held half press instead.
    if (auto pressed = sendStrict(CanonEOSOpcode::remoteReleaseOn, {kHalfPress, 0}); !pressed)
        return pressed;
    if (!m_session->sleeper()->sleepFor(kHalfPressHold, stop))
        return std::unexpected(PTPError::cancelled());
    (void)m_session->send(CanonEOSOpcode::remoteReleaseOff, {kHalfPress});
    // Success means the camera took the commands. No focus result is read, so it does not prove
    // that the subject is sharp.
    return {};
}

// Retries while the camera is busy, within the session's default delay and count, and reduces the
// outcome to a bool. The reason for a false goes only to standard output, either as an error
// message or as a response code.
bool CanonCameraController::sendUILock(std::uint16_t opcode, const char* name, std::stop_token stop)
{
    const auto response = m_session->sendWithBusyRetry(
        opcode, {}, std::nullopt, false, PTPSession::kDefaultRetryDelay, PTPSession::kDefaultMaxRetries, stop);
    const QString prefix = QStringLiteral("[UILOCK] ") + QString::fromLatin1(name);
    if (!response) {
        printLine(prefix + QStringLiteral(" threw: ") + response.error().message());
        return false;
    }
    printLine(prefix + QStringLiteral(" (0x") + ptpHex4(opcode) + QStringLiteral(") \u2192 0x")
        + ptpHex4(response->code) + (response->isOK() ? QStringLiteral(" \u2705") : QStringLiteral(" \u26A0\uFE0F")));
    return response->isOK();
}

bool CanonCameraController::setUILock(std::stop_token stop)
{
    return sendUILock(kSetUILock, "SetUILock", stop);
}

bool CanonCameraController::resetUILock(std::stop_token stop)
{
    return sendUILock(kResetUILock, "ResetUILock", stop);
}
