#pragma once

#include "ptp/NikonEvent.h"
#include "ptp/PTPError.h"
#include "ptp/PTPSession.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

/// The Nikon command set of one connected body: each operation is one short
/// command sequence over the camera's `PTPSession`.
///
/// Operations block their thread while the camera answers, so callers run
/// them on the camera's worker. The controller keeps no state of its own:
/// operations of different callers may interleave, and the transport runs
/// their exchanges one at a time. An answer other than OK fails the strict
/// operations with `cameraError` (Device Busy included); only the readiness
/// poll repeats a command.
class NikonCameraController {
public:
    template <typename T>
    using Result = std::expected<T, PTPError>;

    /// Pause between two readiness polls while the camera answers Device Busy.
    static constexpr std::chrono::milliseconds kReadyPollPause{50};
    static constexpr double kCaptureReadyTimeoutSeconds = 5.0;

    explicit NikonCameraController(std::shared_ptr<PTPSession> session);

    const std::shared_ptr<PTPSession>& session() const { return m_session; }

    /// Asks for the vendor property codes; the answer and any failure are dropped.
    void initializeSession();

    /// Polls DeviceReady until the camera answers OK (true), answers anything
    /// but OK or Device Busy, fails to answer, is stopped, or `timeoutSeconds`
    /// have passed (false). Only a failed exchange is logged ("nikon.ready").
    /// The time-out counts both the clock and the pauses taken, so a sleeper
    /// that returns at once still ends the poll.
    bool waitForDeviceReady(double timeoutSeconds = kCaptureReadyTimeoutSeconds, std::stop_token stop = {});

    /// Releases the shutter into the body's memory, then waits up to five
    /// seconds for it to be ready; the wait's outcome does not fail the capture.
    Result<void> captureToSDRAM(std::stop_token stop = {});
    /// The same, recording onto the card.
    Result<void> captureToMedia(std::stop_token stop = {});
    /// Starts autofocus; does not wait for focus.
    Result<void> autofocus();
    /// The events queued since the last fetch (the wire log stays quiet: it is polled).
    Result<std::vector<NikonEvent>> getEvents();
    /// The whole object in one GetObject.
    Result<QByteArray> downloadObject(std::uint32_t handle);
    /// Frees the body's memory copy of an object; the answer and any failure are dropped.
    void clearSDRAM(std::uint32_t handle = 0);

    /// A device property's value; none when the answer is shorter than the value.
    Result<std::optional<std::uint16_t>> getProperty16(std::uint16_t code);
    Result<std::optional<std::uint32_t>> getProperty32(std::uint16_t code);
    Result<void> setProperty16(std::uint16_t code, std::uint16_t value);
    Result<void> setProperty32(std::uint16_t code, std::uint32_t value);

private:
    Result<void> capture(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, std::stop_token stop);
    Result<QByteArray> getProperty(std::uint16_t code);
    Result<void> setProperty(std::uint16_t code, const QByteArray& value);

    std::shared_ptr<PTPSession> m_session;
};
