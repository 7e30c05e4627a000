#pragma once

#include "ptp/PTPValue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringView>

#include <cstdint>

/// Appends little-endian PTP data to a growing buffer. Writing cannot fail.
class PTPEncoder {
public:
    PTPEncoder() = default;
    /// Continues after the bytes of `initial`.
    explicit PTPEncoder(QByteArray initial)
        : data(std::move(initial))
    {
    }

    void writeUInt8(std::uint8_t value);
    void writeUInt16(std::uint16_t value);
    void writeUInt32(std::uint32_t value);
    void writeUInt64(std::uint64_t value);
    void writeInt8(std::int8_t value) { writeUInt8(static_cast<std::uint8_t>(value)); }
    void writeInt16(std::int16_t value) { writeUInt16(static_cast<std::uint16_t>(value)); }
    void writeInt32(std::int32_t value) { writeUInt32(static_cast<std::uint32_t>(value)); }

    /// A PTP string: a count byte (UTF-16 units including the terminator),
    /// the units, then 0x0000; the empty string is the single byte 00. A text
    /// longer than the count byte can announce is cut to 254 units (never
    /// inside a surrogate pair) so that the count always matches what follows.
    void writeString(QStringView text);

    void writeValue(const PTPValue& value);

    /// Raw bytes, no length prefix.
    void writeData(QByteArrayView bytes) { data.append(bytes); }

    /// Overwrites four bytes at `offset` (a length field written once the size is known).
    void patchUInt32(qsizetype offset, std::uint32_t value);

    QByteArray data;
};
