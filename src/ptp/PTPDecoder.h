#pragma once

#include "ptp/PTPDataType.h"
#include "ptp/PTPValue.h"

#include <QByteArray>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

/// Walks little-endian PTP data with a cursor. A read that does not fit in
/// the remaining bytes gives no value and leaves the cursor where it was (the
/// one exception: a string whose characters are missing keeps its count byte
/// consumed). It never reads outside the buffer, whatever the bytes say.
class PTPDecoder {
public:
    /// Shares the buffer; nothing is copied.
    explicit PTPDecoder(QByteArray bytes)
        : m_data(std::move(bytes))
    {
    }

    const QByteArray& data() const { return m_data; }
    qsizetype offset() const { return m_offset; }
    void setOffset(qsizetype offset) { m_offset = std::clamp<qsizetype>(offset, 0, m_data.size()); }

    bool isAtEnd() const { return m_offset >= m_data.size(); }
    qsizetype remaining() const { return std::max<qsizetype>(0, m_data.size() - m_offset); }

    /// Moves forward; negative counts do nothing and the cursor stops at the end.
    void skip(qsizetype count);

    std::optional<QByteArray> readBytes(qsizetype count);
    std::optional<std::uint8_t> readUInt8();
    std::optional<std::uint16_t> readUInt16();
    std::optional<std::uint32_t> readUInt32();
    std::optional<std::uint64_t> readUInt64();
    std::optional<std::int8_t> readInt8();
    std::optional<std::int16_t> readInt16();
    std::optional<std::int32_t> readInt32();
    std::optional<QString> readString();

    /// One value of the six integer types or a string; no value (and nothing
    /// read) for every other type.
    std::optional<PTPValue> readValue(PTPDataType type);

    /// A 32-bit count followed by that many values of `elementType`. Storage
    /// is reserved only for what the remaining bytes can hold.
    std::optional<std::vector<PTPValue>> readArray(PTPDataType elementType);

    /// A 32-bit count followed by that many 16-bit codes (the lists in DeviceInfo).
    std::optional<std::vector<std::uint16_t>> readUInt16Array();

    /// A 32-bit count followed by that many 32-bit words (handle and storage lists).
    std::optional<std::vector<std::uint32_t>> readUInt32Array();

    /// The lenient form cameras need: a count, then up to that many words,
    /// ending quietly where the data ends. No value when the count is missing
    /// or reaches `countLimit`.
    std::optional<std::vector<std::uint32_t>> readUInt32List(std::optional<std::uint32_t> countLimit = std::nullopt);

private:
    template <typename T>
    std::optional<T> readLittleEndian();

    QByteArray m_data;
    qsizetype m_offset = 0;
};

/// Reads a dataset field by field: `reader.field(info.model, &PTPDecoder::readString)`.
/// Once a field is missing every later one is skipped, and `ok()` stays false.
class PTPDatasetReader {
public:
    explicit PTPDatasetReader(QByteArray bytes)
        : m_decoder(std::move(bytes))
    {
    }

    template <typename Field, typename Value>
    void field(Field& target, std::optional<Value> (PTPDecoder::*read)())
    {
        if (!m_ok)
            return;
        auto value = (m_decoder.*read)();
        if (value)
            target = std::move(*value);
        else
            m_ok = false;
    }

    bool ok() const { return m_ok; }
    PTPDecoder& decoder() { return m_decoder; }

private:
    PTPDecoder m_decoder;
    bool m_ok = true;
};
