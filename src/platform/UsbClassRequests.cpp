/*
 * Encodes the still-image class requests, decodes the status answer, and uses both status and halt
 * clearing to bring a pipe back after a failure. `recover` polls `deviceStatus` under one
 * deadline, clears the halted endpoints named in each answer, and stops polling when the device is
 * no longer busy or gives no usable status. An endpoint the caller knows to be stalled is cleared
 * at the end if no answer named it.
 */
#include "platform/UsbClassRequests.h"

#include "platform/UsbDeadline.h"

#include <QtEndian>

#include <algorithm>
#include <thread>

namespace UsbClassRequests {

std::expected<void, UsbError> cancel(BulkPipe& pipe, std::uint32_t transactionId, std::chrono::milliseconds timeout)
{
    // Two bytes of code and four of transaction ID, both little-endian, fill all six bytes.
    // Transaction 5 gives 01 40 05 00 00 00.
    QByteArray data(6, Qt::Uninitialized);
    qToLittleEndian<quint16>(kCancellationCode, data.data());
    qToLittleEndian<quint32>(transactionId, data.data() + 2);
    return pipe.classRequestOut(kCancel, data, timeout);
}

std::expected<void, UsbError> reset(BulkPipe& pipe, std::chrono::milliseconds timeout)
{
    return pipe.classRequestOut(kDeviceReset, {}, timeout);
}

std::expected<DeviceStatus, UsbError> parseDeviceStatus(QByteArrayView bytes)
{
    if (bytes.size() < 4)
        return std::unexpected(
            UsbError::protocol(QStringLiteral("device status of %1 bytes is too short").arg(bytes.size())));
    // Neither the announced length nor the received size is enough alone. If 12 is announced but
    // 10 bytes arrive, the word at 4 is read and the cut one at 8 is left out.
    const qsizetype end = std::min<qsizetype>(bytes.size(), qFromLittleEndian<quint16>(bytes.data()));
    DeviceStatus status{qFromLittleEndian<quint16>(bytes.data() + 2), {}};
    for (qsizetype at = 4; at + 4 <= end; at += 4)
        status.haltedEndpoints.push_back(static_cast<std::uint8_t>(qFromLittleEndian<quint32>(bytes.data() + at)));
    return status;
}

std::expected<DeviceStatus, UsbError> deviceStatus(BulkPipe& pipe, std::chrono::milliseconds timeout)
{
    // Room for the three endpoints of the interface, and more.
    auto bytes = pipe.classRequestIn(kGetDeviceStatus, 32, timeout);
    if (!bytes)
        return std::unexpected(bytes.error());
    return parseDeviceStatus(*bytes);
}

std::expected<void, UsbError> recover(
    BulkPipe& pipe, std::optional<UsbEndpoint> stalled, std::chrono::milliseconds timeout)
{
    const UsbDeadline deadline(timeout);
    bool stallPending = stalled.has_value();
    const UsbEndpoint stalledEndpoint = stalled.value_or(UsbEndpoint::bulkIn);
    // The mark is dropped before the result is known, so an endpoint whose clearing failed here is
    // not tried again at the end.
    const auto clear = [&](UsbEndpoint endpoint) -> std::expected<void, UsbError> {
        if (endpoint == stalledEndpoint)
            stallPending = false;
        return pipe.clearHalt(endpoint);
    };
    for (;;) {
        auto status = deviceStatus(pipe, deadline.remaining());
        if (!status) {
            if (status.error().kind == UsbError::Kind::noDevice)
                return std::unexpected(status.error());
            break; // a device without the request: clear what we know of
        }
        // Done in busy rounds too, before the code is looked at.
        for (const std::uint8_t address : status->haltedEndpoints) {
            for (const UsbEndpoint endpoint : {UsbEndpoint::bulkIn, UsbEndpoint::bulkOut, UsbEndpoint::interruptIn}) {
                if (pipe.endpointAddress(endpoint) != address)
                    continue;
                // Only a vanished device ends the recovery here; other failures to clear are
                // passed over and polling goes on.
                if (auto cleared = clear(endpoint); !cleared && cleared.error().kind == UsbError::Kind::noDevice)
                    return cleared;
            }
        }
        if (status->code != kStatusBusy)
            break;
        // Checked after the answer, so the status is asked at least once even with a very short
        // timeout.
        if (deadline.expired())
            return std::unexpected(UsbError::timeout(QStringLiteral("the device stayed busy after a cancel")));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // Covers a device that gave no status as well as one that did not name this endpoint.
    if (stallPending)
        return clear(stalledEndpoint);
    return {};
}

} // namespace UsbClassRequests
