#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

/// The four kinds of PTP USB bulk container.
enum class PTPContainerType : std::uint16_t { command = 1, data = 2, response = 3, event = 4 };

/// The 12-byte header every container starts with.
struct PTPContainerHeader {
    std::uint32_t length = 0;
    std::uint16_t type = 0;
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;

    static constexpr qsizetype kSize = 12;
};

/// A decoded response or event container.
struct PTPContainerBody {
    std::uint16_t code = 0;
    std::uint32_t transactionId = 0;
    std::vector<std::uint32_t> parameters;
};

/// Encodes and decodes PTP USB containers (all little-endian). Decoding never
/// reads past the bytes it is given.
namespace PTPContainer {

/// A command container: at most the first five parameters are written.
QByteArray command(std::uint16_t opcode, std::uint32_t transactionId, std::span<const std::uint32_t> parameters);

/// The header of a data container whose payload has `payloadSize` bytes.
QByteArray dataHeader(std::uint16_t opcode, std::uint32_t transactionId, qsizetype payloadSize);

/// A whole data container.
QByteArray data(std::uint16_t opcode, std::uint32_t transactionId, QByteArrayView payload);

/// A response (type 3) or event (type 4) container with its parameters.
QByteArray withParameters(
    PTPContainerType type, std::uint16_t code, std::uint32_t transactionId, std::span<const std::uint32_t> parameters);

/// The header at the start of `bytes`; no value when fewer than 12 bytes are there.
std::optional<PTPContainerHeader> readHeader(QByteArrayView bytes);

/// A response container, read the tolerant way devices need: the code is
/// required (8 bytes at least), the transaction ID is read when present,
/// then every whole 4-byte word is a parameter; the length and type fields
/// are not checked and 1 to 3 trailing bytes are ignored. No value when the
/// code cannot be read.
std::optional<PTPContainerBody> readResponse(QByteArrayView bytes);

/// An event container: type 4, a length field that matches, 0 to 3 parameters.
std::expected<PTPContainerBody, QString> readEvent(QByteArrayView bytes);

/// The payload of a data container, checked: a whole header of type 2 whose
/// length field equals the bytes given, and a payload of at most
/// `maxPayloadBytes`. The payload shares the container's storage: when the
/// caller hands over the only reference, nothing is copied.
std::expected<QByteArray, QString> takeDataPayload(QByteArray container, qsizetype maxPayloadBytes);

} // namespace PTPContainer
