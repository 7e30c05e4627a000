#pragma once

#include "platform/UsbError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <chrono>
#include <cstdint>
#include <expected>
#include <span>

/// The endpoints of a PTP still-image interface.
enum class UsbEndpoint { bulkIn, bulkOut, interruptIn };

/// The claimed still-image interface of one USB device, reduced to the
/// transfers PTP needs. Everything above it (container framing, recovery,
/// transactions) is plain code that runs against the simulated twin in tests.
///
/// Transfers follow USB rules: a bulk-in transfer ends when its buffer is
/// full or when a short or zero-length packet arrives. Each endpoint may be
/// used from one thread at a time; different endpoints from different threads.
class BulkPipe {
public:
    virtual ~BulkPipe() = default;

    /// The bulk endpoints' packet size (512 on a high-speed link, 64 on full speed).
    virtual int packetSize() const = 0;

    /// One bulk-out transfer of all of `bytes`; an empty view sends a zero-length packet.
    virtual std::expected<void, UsbError> write(QByteArrayView bytes, std::chrono::milliseconds timeout) = 0;

    /// One bulk-in transfer into `buffer`; returns the bytes received (0 for a zero-length packet).
    virtual std::expected<qsizetype, UsbError> read(std::span<char> buffer, std::chrono::milliseconds timeout) = 0;

    /// Whether the interface has an interrupt-in endpoint for events.
    virtual bool hasInterruptEndpoint() const = 0;

    /// One interrupt-in transfer into `buffer`.
    virtual std::expected<qsizetype, UsbError> readInterrupt(std::span<char> buffer, std::chrono::milliseconds timeout)
        = 0;

    /// Clears a halt (stall) on the endpoint.
    virtual std::expected<void, UsbError> clearHalt(UsbEndpoint endpoint) = 0;

    /// The endpoint's address (0x81, 0x02, ...), as device status names halted endpoints.
    virtual std::uint8_t endpointAddress(UsbEndpoint endpoint) const = 0;

    /// A class request to the interface, host to device.
    virtual std::expected<void, UsbError> classRequestOut(
        std::uint8_t request, QByteArrayView data, std::chrono::milliseconds timeout)
        = 0;

    /// A class request to the interface, device to host; at most `length` bytes come back.
    virtual std::expected<QByteArray, UsbError> classRequestIn(
        std::uint8_t request, std::uint16_t length, std::chrono::milliseconds timeout)
        = 0;
};
