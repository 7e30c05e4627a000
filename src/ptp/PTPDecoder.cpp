/*
 * Reads PTP values from a byte buffer through one cursor. The integer reads rest on
 * `readLittleEndian`, which checks the remaining size first and moves the cursor only on success;
 * strings, typed values and lists are composed of those reads. Failure is a missing value, not an
 * exception, so code that dereferences a read directly has checked the length before. The list
 * reads differ on a shortfall: some put the cursor back before the count, others leave it behind.
 */
#include "ptp/PTPDecoder.h"

template <typename T>
std::optional<T> PTPDecoder::readLittleEndian()
{
    if (remaining() < static_cast<qsizetype>(sizeof(T)))
        return std::nullopt;
    const auto* p = reinterpret_cast<const unsigned char*>(m_data.constData()) + m_offset;
    T value = 0;
    // The bytes 34 12 give 0x34, then 0x12 shifted by 8, together 0x1234. The inner cast widens
    // the byte before the shift, which reaches 56 for a 64-bit value.
    for (size_t i = 0; i < sizeof(T); ++i)
        value |= static_cast<T>(static_cast<T>(p[i]) << (8 * i));
    m_offset += sizeof(T);
    return value;
}

void PTPDecoder::skip(qsizetype count)
{
    if (count <= 0)
        return;
    // Comparing with `remaining()` before adding keeps a huge count from overflowing the offset.
    m_offset = count >= remaining() ? m_data.size() : m_offset + count;
}

std::optional<QByteArray> PTPDecoder::readBytes(qsizetype count)
{
    if (count < 0 || count > remaining())
        return std::nullopt;
    QByteArray bytes = m_data.mid(m_offset, count);
    m_offset += count;
    return bytes;
}

std::optional<std::uint8_t> PTPDecoder::readUInt8()
{
    return readLittleEndian<std::uint8_t>();
}
std::optional<std::uint16_t> PTPDecoder::readUInt16()
{
    return readLittleEndian<std::uint16_t>();
}
std::optional<std::uint32_t> PTPDecoder::readUInt32()
{
    return readLittleEndian<std::uint32_t>();
}
std::optional<std::uint64_t> PTPDecoder::readUInt64()
{
    return readLittleEndian<std::uint64_t>();
}

std::optional<std::int8_t> PTPDecoder::readInt8()
{
    const auto v = readUInt8();
    // The bits stay as they are and only their meaning changes: 0xFF becomes -1.
    return v ? std::optional<std::int8_t>(static_cast<std::int8_t>(*v)) : std::nullopt;
}

std::optional<std::int16_t> PTPDecoder::readInt16()
{
    const auto v = readUInt16();
    return v ? std::optional<std::int16_t>(static_cast<std::int16_t>(*v)) : std::nullopt;
}

std::optional<std::int32_t> PTPDecoder::readInt32()
{
    const auto v = readUInt32();
    return v ? std::optional<std::int32_t>(static_cast<std::int32_t>(*v)) : std::nullopt;
}

std::optional<QString> PTPDecoder::readString()
{
    const auto count = readUInt8();
    if (!count)
        return std::nullopt;
    // A zero count is a value, the empty string, unlike the missing count above.
    if (*count == 0)
        return QString();
    // The count is in 16-bit units, so 5 needs 10 bytes. Checking them all here is what permits
    // the direct dereference in the loop.
    if (remaining() < 2 * qsizetype(*count))
        return std::nullopt;
    QString text;
    text.reserve(*count);
    for (int i = 0; i < *count; ++i) {
        const std::uint16_t unit = *readUInt16();
        if (unit == 0)
            break;
        text.append(QChar(unit));
    }
    // Lone surrogates pass through; QString keeps them and any UTF-8 conversion replaces them.
    return text;
}

std::optional<PTPValue> PTPDecoder::readValue(PTPDataType type)
{
    switch (type) {
    case PTPDataType::int8:
        if (auto v = readInt8())
            return PTPValue::int8(*v);
        return std::nullopt;
    case PTPDataType::uint8:
        if (auto v = readUInt8())
            return PTPValue::uint8(*v);
        return std::nullopt;
    case PTPDataType::int16:
        if (auto v = readInt16())
            return PTPValue::int16(*v);
        return std::nullopt;
    case PTPDataType::uint16:
        if (auto v = readUInt16())
            return PTPValue::uint16(*v);
        return std::nullopt;
    case PTPDataType::int32:
        if (auto v = readInt32())
            return PTPValue::int32(*v);
        return std::nullopt;
    case PTPDataType::uint32:
        if (auto v = readUInt32())
            return PTPValue::uint32(*v);
        return std::nullopt;
    case PTPDataType::string:
        if (auto v = readString())
            return PTPValue::string(*v);
        return std::nullopt;
    // The 64-bit, 128-bit and array types end here although their codes are valid, so `readArray`
    // gives no value for them unless its count is 0.
    default: return std::nullopt;
    }
}

std::optional<std::vector<PTPValue>> PTPDecoder::readArray(PTPDataType elementType)
{
    const auto count = readUInt32();
    if (!count)
        return std::nullopt;
    std::vector<PTPValue> values;
    // An element takes at least one byte, so the bytes left bound the reservation: a claimed count
    // of a million with 20 bytes left reserves 20 slots.
    values.reserve(std::min<qsizetype>(*count, remaining()));
    for (std::uint32_t i = 0; i < *count; ++i) {
        auto value = readValue(elementType);
        if (!value)
            return std::nullopt;
        values.push_back(std::move(*value));
    }
    return values;
}

namespace {

template <typename T, typename Read>
std::optional<std::vector<T>> readCountedWords(PTPDecoder& decoder, Read read)
{
    const qsizetype start = decoder.offset();
    const auto count = decoder.readUInt32();
    if (!count)
        return std::nullopt;
    // Ten bytes left hold five 16-bit elements, so a count of 6 rewinds to before the count and
    // gives no value. Passing this check also bounds the reservation and makes every dereference
    // in the loop valid.
    if (*count > static_cast<std::uint64_t>(decoder.remaining()) / sizeof(T)) {
        decoder.setOffset(start);
        return std::nullopt;
    }
    std::vector<T> values;
    values.reserve(*count);
    for (std::uint32_t i = 0; i < *count; ++i)
        values.push_back(*read());
    return values;
}

} // namespace

std::optional<std::vector<std::uint16_t>> PTPDecoder::readUInt16Array()
{
    return readCountedWords<std::uint16_t>(*this, [this] { return readUInt16(); });
}

std::optional<std::vector<std::uint32_t>> PTPDecoder::readUInt32Array()
{
    return readCountedWords<std::uint32_t>(*this, [this] { return readUInt32(); });
}

std::optional<std::vector<std::uint32_t>> PTPDecoder::readUInt32List(std::optional<std::uint32_t> countLimit)
{
    const auto count = readUInt32();
    // The limit is exclusive: with a limit of 100, a count of 99 passes and 100 is refused. The
    // count stays consumed then.
    if (!count || (countLimit && *count >= *countLimit))
        return std::nullopt;
    std::vector<std::uint32_t> words;
    words.reserve(std::min<qsizetype>(*count, remaining() / 4));
    // A count of 5 with 10 bytes left gives two words and leaves 2 bytes unread.
    for (std::uint32_t i = 0; i < *count && remaining() >= 4; ++i)
        words.push_back(*readUInt32());
    return words;
}
