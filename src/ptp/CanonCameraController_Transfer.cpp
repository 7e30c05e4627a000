// Capture destination, host capacity, transfer completion, object transfer and property writes.
#include "ptp/CanonCameraController.h"

#include "foundation/Log.h"
#include "ptp/CanonEOSOpcode.h"
#include "ptp/CanonProperty.h"
#include "ptp/CanonValueTable.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPEncoder.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

namespace {

struct DestinationCandidate {
    std::uint32_t raw;
    const char* label;
};

// Tried from top to bottom, and the first value the camera accepts ends the search, so the order
// is the order of preference.
constexpr DestinationCandidate kDestinations[] = {
    {4, "SDRAM/Host (PTP value)"},
    {2, "SD card (for fallback)"},
};

constexpr auto kDestinationPause = std::chrono::milliseconds(200);

// Builds the data that setPropertyBlock sends: total length, property code, then the value.
QByteArray propertyBlock(std::uint32_t propertyCode, QByteArrayView value)
{
    PTPEncoder encoder;
    // The length counts itself and the property code, four bytes each. A 32-bit value therefore
    // gives 8 + 4 = 12.
    encoder.writeUInt32(static_cast<std::uint32_t>(8 + value.size()));
    encoder.writeUInt32(propertyCode);
    encoder.writeData(value);
    return encoder.data;
}

} // namespace

// Failures are logged and not returned, so the caller carries on with whatever destination the
// camera has.
void CanonCameraController::setCaptureDestination(std::stop_token stop)
{
    for (const auto& candidate : kDestinations) {
        const auto result = setPropertyEOS(CanonProperty::captureDestination, candidate.raw);
        const QString described = QString::number(candidate.raw) + QStringLiteral(" (")
            + QString::fromUtf8(candidate.label) + QLatin1Char(')');
        if (result) {
            Log::shared().debug("ptp", QStringLiteral("capture destination set to ") + described);
            return;
        }
        Log::shared().error("ptp",
            QStringLiteral("capture destination=") + described + QStringLiteral(" failed: ")
                + result.error().message());
        m_session->sleeper()->sleepFor(kDestinationPause, stop);
    }
    // Reached only when every candidate was refused or failed.
    Log::shared().debug("ptp", QStringLiteral("capture destination \u2014 using camera default (likely PC mode)"));
}

CanonCameraController::Result<void> CanonCameraController::setHostCapacity()
{
    // The camera stops sending when the host says it is full, so the real free space is reported.
    const HostCapacity capacity = m_capacity();
    Log::shared().debug(
        "ptp", QStringLiteral("setHostCapacity \u2014 freeClusters=0x") + ptpHex8(capacity.freeClusters));
    return sendStrict(CanonEOSOpcode::pcHDDCapacity, {capacity.freeClusters, capacity.bytesPerCluster, 1});
}

// Sends the same three words as setHostCapacity, but in the data phase with an empty parameter
// list. The capacity is queried anew on each call, so the two variants may report different free
// space.
CanonCameraController::Result<void> CanonCameraController::setHostCapacityViaPayload()
{
    const HostCapacity capacity = m_capacity();
    PTPEncoder block;
    block.writeUInt32(capacity.freeClusters);
    block.writeUInt32(capacity.bytesPerCluster);
    block.writeUInt32(1);
    Log::shared().debug("ptp",
        QStringLiteral("setHostCapacity via DATA PAYLOAD (freeClusters=") + QString::number(capacity.freeClusters)
            + QStringLiteral(" sectorSize=") + QString::number(capacity.bytesPerCluster) + QLatin1Char(')'));
    if (auto result = sendStrict(CanonEOSOpcode::pcHDDCapacity, {}, block.data); !result)
        return result;
    Log::shared().debug("ptp", QStringLiteral("setHostCapacity via payload OK"));
    return {};
}

// The final reply is dropped, so a refusal does not reach the caller. Busy replies are retried
// within the session's default limits.
void CanonCameraController::notifyTransferComplete(std::uint32_t handle, std::stop_token stop)
{
    (void)m_session->sendWithBusyRetry(CanonEOSOpcode::transferComplete, {handle}, std::nullopt, false,
        PTPSession::kDefaultRetryDelay, PTPSession::kDefaultMaxRetries, stop);
    Log::shared().debug("ptp.download", QStringLiteral("TransferComplete sent for handle=") + ptpHandleText(handle));
}

// Fetches the object in one GetObject request, handing onDataIn to the session for the incoming
// data. It does not report completion to the camera; notifyTransferComplete is a separate call.
CanonCameraController::Result<QByteArray> CanonCameraController::downloadObject(
    std::uint32_t handle, PTPTransport::DataInProgress onDataIn)
{
    const QString handleText = ptpHandleText(handle);
    Log::shared().debug("ptp.download",
        QStringLiteral("downloadObject handle=") + handleText
            + QStringLiteral(" \u2014 sending Canon GetObject (0x9104) only"));
    auto response = m_session->receive(CanonEOSOpcode::getObject, {handle}, std::move(onDataIn));
    if (!response)
        return std::unexpected(response.error());
    Log::shared().debug("ptp.download",
        QStringLiteral("  GetObject (0x9104): code=0x") + ptpHex4(response->code) + QStringLiteral(" dataLen=")
            + QString::number(response->data.size()));
    // An OK response without data counts as a failed download and takes the path below, so a
    // successful result is never empty.
    if (response->isOK() && !response->data.isEmpty())
        return std::move(response->data);

    // A refused or empty download is cancelled by handle. The reply to the cancel is ignored, so
    // the caller sees the download's own error.
    Log::shared().error("ptp.download",
        QStringLiteral("download failed for handle=") + handleText + QStringLiteral(" \u2014 sending CancelTransfer"));
    (void)m_session->send(CanonEOSOpcode::cancelTransfer, {handle});
    // An empty download arrives with an OK code, which would make no sense inside an error, so
    // generalError stands in for it. A real refusal keeps the camera's code.
    const std::uint16_t code = response->isOK() ? PTPResponse::generalError : response->code;
    return std::unexpected(PTPError::cameraError(code, CanonEOSOpcode::getObject));
}

// Uses the standard PTP request, not the Canon one. A refusal yields cameraError with the camera's
// code, while data that cannot be parsed yields invalidResponse.
CanonCameraController::Result<PTPObjectInfo> CanonCameraController::getObjectInfo(std::uint32_t handle)
{
    auto response = m_session->send(PTPOpcode::getObjectInfo, {handle});
    if (!response)
        return std::unexpected(response.error());
    if (!response->isOK())
        return std::unexpected(PTPError::cameraError(response->code, PTPOpcode::getObjectInfo));
    auto info = PTPObjectInfo::parse(response->data);
    if (!info)
        return std::unexpected(PTPError::invalidResponse(PTPOpcode::getObjectInfo));
    return std::move(*info);
}

// Turns every error of listObjectHandles into an empty list. Call that method instead where "no
// objects" and "could not ask" must be told apart.
std::vector<std::uint32_t> CanonCameraController::getObjectHandles()
{
    return listObjectHandles().value_or(std::vector<std::uint32_t>{});
}

CanonCameraController::Result<std::vector<std::uint32_t>> CanonCameraController::listObjectHandles()
{
    const auto response = m_session->send(PTPOpcode::getObjectHandles, {0xFFFFFFFF, 0, 0});
    if (!response)
        return std::unexpected(response.error());
    if (!response->isOK())
        return std::unexpected(PTPError::cameraError(response->code, PTPOpcode::getObjectHandles));
    // The decoder is given kMaxObjectHandles as its limit, which probeObjectHandlesAll does not
    // pass. A list it rejects becomes invalidResponse, not an empty list.
    auto handles = PTPDecoder(response->data).readUInt32List(kMaxObjectHandles);
    if (!handles)
        return std::unexpected(PTPError::invalidResponse(PTPOpcode::getObjectHandles));
    return std::move(*handles);
}

// The property setters all end here, so entering remote mode in this one place covers them; if
// that fails, nothing is written.
CanonCameraController::Result<void> CanonCameraController::setPropertyBlock(QByteArray block)
{
    if (auto entered = enterRemoteMode(); !entered)
        return entered;
    return sendStrict(CanonEOSOpcode::setDevicePropValueEx, {}, block);
}

// The value is written as 32 bits even when it comes from a 16-bit label code, so this block is
// always 12 bytes long.
CanonCameraController::Result<void> CanonCameraController::setPropertyEOS(
    std::uint16_t propertyCode, std::uint32_t rawValue)
{
    PTPEncoder value;
    value.writeUInt32(rawValue);
    return setPropertyBlock(propertyBlock(propertyCode, value.data));
}

// The encoded quality goes in as bytes rather than one 32-bit word, and propertyBlock takes the
// length from its size.
CanonCameraController::Result<void> CanonCameraController::setImageQuality(const CanonImageQuality& value)
{
    return setPropertyBlock(propertyBlock(CanonProperty::imageQuality, value.encode()));
}

// An empty raw means the lookup did not find the label. The error then carries the label text and
// returns before remote mode is entered or anything is sent.
CanonCameraController::Result<void> CanonCameraController::setLabel(
    std::uint16_t propertyCode, std::optional<std::uint16_t> raw, QStringView label)
{
    if (!raw)
        return std::unexpected(PTPError::unknownOptionLabel(label.toString()));
    return setPropertyEOS(propertyCode, *raw);
}

// The label is passed twice, once to find the raw code and once for the error text. The three
// setters below follow the same pattern with their own tables.
CanonCameraController::Result<void> CanonCameraController::setAperture(QStringView label)
{
    return setLabel(CanonProperty::aperture, CanonApertureValues::raw(label), label);
}

CanonCameraController::Result<void> CanonCameraController::setShutterSpeed(QStringView label)
{
    return setLabel(CanonProperty::shutterSpeed, CanonShutterValues::raw(label), label);
}

CanonCameraController::Result<void> CanonCameraController::setISO(QStringView label)
{
    return setLabel(CanonProperty::iso, CanonISOValues::raw(label), label);
}

CanonCameraController::Result<void> CanonCameraController::setWhiteBalance(QStringView label)
{
    return setLabel(CanonProperty::whiteBalance, CanonWhiteBalanceValues::raw(label), label);
}
