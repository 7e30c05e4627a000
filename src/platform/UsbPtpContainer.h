#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

/// The PTP-over-USB bulk container: a 12-byte little-endian header (length
/// including the header, type, operation/response/event code, transaction
/// ID) followed by parameters or a data payload.
namespace UsbPtpContainer {

inline constexpr std::uint16_t kCommand = 1;
inline constexpr std::uint16_t kData = 2;
inline constexpr std::uint16_t kResponse = 3;
inline constexpr std::uint16_t kEvent = 4;
inline constexpr qsizetype kHeaderSize = 12;

struct Header {
    std::uint32_t length = 0;
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
};

/// The header at the start of `bytes`; none when fewer than 12 bytes are there.
std::optional<Header> readHeader(QByteArrayView bytes);

/// The 12 header bytes.
QByteArray header(std::uint32_t length, std::uint16_t type, std::uint16_t code, std::uint32_t transactionId);

/// A container carrying parameters (command, response or event).
QByteArray withParameters(
    std::uint16_t type, std::uint16_t code, std::uint32_t transactionId, std::span<const std::uint32_t> parameters);

/// The whole 4-byte words after the header, within both the bytes given and the length field.
std::vector<std::uint32_t> parameters(QByteArrayView container);

} // namespace UsbPtpContainer
