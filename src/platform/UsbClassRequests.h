#pragma once

#include "platform/BulkPipe.h"

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

/// The class requests of a USB still-image interface: cancel a transaction,
/// reset the device, and ask its status (which names halted endpoints).
namespace UsbClassRequests {

inline constexpr std::uint8_t kCancel = 0x64;
inline constexpr std::uint8_t kDeviceReset = 0x66;
inline constexpr std::uint8_t kGetDeviceStatus = 0x67;
/// The cancellation code of a cancel request's data.
inline constexpr std::uint16_t kCancellationCode = 0x4001;

inline constexpr std::uint16_t kStatusOk = 0x2001;
inline constexpr std::uint16_t kStatusBusy = 0x2019;

struct DeviceStatus {
    std::uint16_t code = 0;
    /// Addresses of the endpoints the device has halted.
    std::vector<std::uint8_t> haltedEndpoints;
};

/// Cancels the transaction `transactionId`.
std::expected<void, UsbError> cancel(BulkPipe& pipe, std::uint32_t transactionId, std::chrono::milliseconds timeout);

/// Resets the device; it closes its PTP session.
std::expected<void, UsbError> reset(BulkPipe& pipe, std::chrono::milliseconds timeout);

std::expected<DeviceStatus, UsbError> deviceStatus(BulkPipe& pipe, std::chrono::milliseconds timeout);

/// Reads a Get Device Status answer: length, code, then one 4-byte word per halted endpoint.
std::expected<DeviceStatus, UsbError> parseDeviceStatus(QByteArrayView bytes);

/// Brings the pipe back after a failed transaction: waits while the device
/// reports busy, clears the endpoints it reports halted, and `stalled` too.
std::expected<void, UsbError> recover(
    BulkPipe& pipe, std::optional<UsbEndpoint> stalled, std::chrono::milliseconds timeout);

} // namespace UsbClassRequests
