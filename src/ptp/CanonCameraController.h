#pragma once

#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/HostCapacity.h"
#include "ptp/PTPError.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPSession.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

#include <atomic>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <vector>

/// The Canon EOS command set of one connected body: every Canon sequence of
/// the system is one operation here, sent through the camera's `PTPSession`.
///
/// Operations block their calling thread while the camera answers and may be
/// called from several threads at once; the transport runs the exchanges one
/// at a time, but no multi-command sequence reserves the camera. Each
/// operation has one failure style: strict (the error is returned), discarding
/// (failures are ignored) or reporting (failures become empty results or log
/// lines).
class CanonCameraController {
public:
    /// The controller's own error case, `unknownOptionLabel`, travels in the same type as the session's.
    using ControllerError = PTPError;
    template <typename T>
    using Result = std::expected<T, PTPError>;

    /// One live-view frame as the camera sent it.
    struct LiveViewData {
        QByteArray data;
        std::uint32_t allocationResult = 0;
        std::uint32_t totalSize = 0;
    };

    using CapacityProbe = std::function<HostCapacity()>;

    static constexpr std::uint32_t kDefaultLiveViewBufferHint = 0x40000;
    /// A handle list of this many entries or more is taken for corrupt.
    static constexpr std::uint32_t kMaxObjectHandles = 100000;

    /// Nothing is sent. `capacity` gives the host's free space; by default the
    /// scratch folder's file system is measured.
    explicit CanonCameraController(std::shared_ptr<PTPSession> session, CapacityProbe capacity = {});

    const std::shared_ptr<PTPSession>& session() const { return m_session; }
    /// The controller's record of remote mode (not a reading of the camera).
    bool hasEnteredRemoteMode() const { return m_hasEnteredRemoteMode.load(); }

    // Remote mode (strict, except leaving, which discards).
    Result<void> setRemoteModeOnly();
    Result<void> setEventModeOnly();
    Result<void> setEventModeInterrupt();
    /// SetRemoteMode(1) then SetEventMode(1), once: nothing is sent while remote mode is entered.
    Result<void> enterRemoteMode();
    /// SetRemoteMode(0) with the busy retry, only when remote mode was entered; never fails.
    void leaveRemoteMode(std::stop_token stop = {});
    /// Leaves remote mode even when the controller has no record of it, with
    /// the camera's answer: a refusal (also busy past the retries) is an
    /// error. The record is dropped either way.
    Result<void> leaveRemoteModeReporting(std::stop_token stop = {});

    // Live view (strict).
    Result<LiveViewData> getLiveViewData(std::uint32_t bufferHint = kDefaultLiveViewBufferHint);

    // Capture destination, host capacity, transfer completion.
    /// Tries the host, then the card, 200 ms after each refusal; never fails.
    void setCaptureDestination(std::stop_token stop = {});
    /// PCHDDCapacity with the free space as parameters (strict).
    Result<void> setHostCapacity();
    /// PCHDDCapacity with the free space as a data block (strict).
    Result<void> setHostCapacityViaPayload();
    /// TransferComplete with the busy retry; never fails.
    void notifyTransferComplete(std::uint32_t handle, std::stop_token stop = {});

    // Probes (reporting).
    std::optional<QByteArray> probeDeviceInfo();
    std::vector<std::uint32_t> probeObjectHandlesAll();
    void dumpStorageInfo();

    // Shutter and focus.
    Result<void> takePicture();
    bool setUILock(std::stop_token stop = {});
    bool resetUILock(std::stop_token stop = {});
    Result<void> takeShotOnly();
    void releaseAllShutterModes();
    Result<void> takePictureStandardPTP();
    /// DoAf; when refused, a half press held for half a second.
    Result<void> autoFocus(std::stop_token stop = {});

    // Object transfer and property writes.
    /// The object's bytes in one GetObject exchange; never empty.
    /// `onDataIn` is shown the object as it arrives (where the link can tell).
    Result<QByteArray> downloadObject(std::uint32_t handle, PTPTransport::DataInProgress onDataIn = {});
    /// The standard ObjectInfo of one object (strict; a dataset that does not parse is an invalid response).
    Result<PTPObjectInfo> getObjectInfo(std::uint32_t handle);
    /// Every object handle on every storage; empty on any failure.
    std::vector<std::uint32_t> getObjectHandles();
    /// The same, strict: a failure is not an empty card.
    Result<std::vector<std::uint32_t>> listObjectHandles();
    Result<void> setPropertyEOS(std::uint16_t propertyCode, std::uint32_t rawValue);
    Result<void> setAperture(QStringView label);
    Result<void> setShutterSpeed(QStringView label);
    Result<void> setISO(QStringView label);
    Result<void> setWhiteBalance(QStringView label);
    Result<void> setImageQuality(const CanonImageQuality& value);

    // Event stream (strict).
    Result<std::vector<CanonEvent>> pollEvents(bool quiet = false);
    /// Like `pollEvents`, with the answer dumped into the log; empty before remote mode.
    Result<std::vector<CanonEvent>> pollEventsWithRawDump();

private:
    Result<void> sendStrict(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters = {},
        const std::optional<QByteArray>& payload = std::nullopt);
    Result<void> setPropertyBlock(QByteArray block);
    Result<void> setLabel(std::uint16_t propertyCode, std::optional<std::uint16_t> raw, QStringView label);
    Result<void> pressShutter(const char* startLine, const char* failurePrefix);
    bool sendUILock(std::uint16_t opcode, const char* name, std::stop_token stop);
    Result<void> sendHostCapacity(
        const std::vector<std::uint32_t>& parameters, const std::optional<QByteArray>& payload);

    std::shared_ptr<PTPSession> m_session;
    std::atomic<bool> m_hasEnteredRemoteMode{false};
    CapacityProbe m_capacity;
};
