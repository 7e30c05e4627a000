/*
 * Splits the data of a Canon GetEvent answer into records and reads single fields out of a
 * record's payload. The walk in parseAll yields events that each keep a code and payload; the
 * accessors then check the code, choose an offset and mostly leave the bounds check to wordAt.
 * Offsets of object fields other than the handle come from the layout that CanonEOSEvent::info
 * gives for the code, while property and allowed-value fields sit at fixed offsets. Accessors keep
 * no read position, so they can be called in any order.
 */
#include "ptp/CanonEvent.h"

#include "ptp/PTPDecoder.h"

namespace {
constexpr std::uint32_t kRecordHeaderSize = 8;
}

std::vector<CanonEvent> CanonEvent::parseAll(const QByteArray& data)
{
    std::vector<CanonEvent> events;
    PTPDecoder decoder(data);
    while (!decoder.isAtEnd()) {
        const auto size = decoder.readUInt32();
        // The size counts the header too, so a value below 8 would make the unsigned subtraction
        // below wrap to a huge length.
        if (!size || *size < kRecordHeaderSize)
            break;
        const auto code = decoder.readUInt32();
        if (!code)
            break;
        // The result of readBytes is dereferenced unchecked, so the length has to be tested first.
        // A size of 20 needs 12 payload bytes; with 11 left the walk stops and the earlier records
        // are still returned.
        if (*size - kRecordHeaderSize > static_cast<std::uint64_t>(decoder.remaining()))
            break;
        events.emplace_back(*code, *decoder.readBytes(*size - kRecordHeaderSize));
    }
    return events;
}

std::optional<std::uint32_t> CanonEvent::wordAt(int offset) const
{
    // A negative layout offset reads as an absent field. Otherwise all four bytes must fit: offset
    // 4 needs a payload of at least 8 bytes.
    if (offset < 0 || m_payload.size() < offset + 4)
        return std::nullopt;
    PTPDecoder decoder(m_payload);
    decoder.skip(offset);
    return decoder.readUInt32();
}

bool CanonEvent::carriesObject() const
{
    const auto r = role();
    return r == CanonEventRole::objectAdded || r == CanonEventRole::transferRequest;
}

std::optional<std::uint32_t> CanonEvent::objectHandle() const
{
    return carriesObject() ? wordAt(0) : std::nullopt;
}

std::optional<std::uint64_t> CanonEvent::objectFileSize() const
{
    if (!carriesObject())
        return std::nullopt;
    const CanonEventLayout& layout = CanonEOSEvent::info(m_code).layout;
    const auto low = wordAt(layout.sizeLow);
    if (!low)
        return std::nullopt;
    // Only the low word is required. Low 0x10 with high 1 gives 0x100000010. The high word is held
    // in 64 bits because shifting a 32-bit value by 32 would be undefined.
    const std::uint64_t high = wordAt(layout.sizeHigh).value_or(0);
    return (high << 32) | *low;
}

std::optional<std::uint32_t> CanonEvent::objectStorageId() const
{
    return carriesObject() ? wordAt(CanonEOSEvent::info(m_code).layout.storageId) : std::nullopt;
}

std::optional<std::uint16_t> CanonEvent::objectFormat() const
{
    if (!carriesObject())
        return std::nullopt;
    // Only the low 16 bits are kept, yet a whole four-byte word must be present.
    const auto word = wordAt(CanonEOSEvent::info(m_code).layout.format);
    return word ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*word)) : std::nullopt;
}

std::optional<std::uint32_t> CanonEvent::objectParent() const
{
    return carriesObject() ? wordAt(CanonEOSEvent::info(m_code).layout.parent) : std::nullopt;
}

std::optional<QString> CanonEvent::objectFileName() const
{
    if (!carriesObject())
        return std::nullopt;
    const int offset = CanonEOSEvent::info(m_code).layout.name;
    // An offset equal to the payload size is absent, whereas a zero byte right at the offset gives
    // an empty name.
    if (offset < 0 || m_payload.size() <= offset)
        return std::nullopt;
    const QByteArrayView rest = QByteArrayView(m_payload).sliced(offset);
    const qsizetype end = rest.indexOf('\0');
    return QString::fromLatin1(end < 0 ? rest : rest.first(end));
}

std::optional<std::uint16_t> CanonEvent::propertyCode() const
{
    if (m_code != CanonEOSEvent::propValueChanged && m_code != CanonEOSEvent::availListChanged)
        return std::nullopt;
    const auto word = wordAt(0);
    return word ? std::optional<std::uint16_t>(static_cast<std::uint16_t>(*word & 0xFFFF)) : std::nullopt;
}

std::optional<std::uint32_t> CanonEvent::propertyValue() const
{
    return m_code == CanonEOSEvent::propValueChanged ? wordAt(4) : std::nullopt;
}

std::optional<QByteArray> CanonEvent::propertyValueData() const
{
    // A 6-byte payload gives two value bytes here, while propertyValue answers absent because it
    // needs 8.
    if (m_code != CanonEOSEvent::propValueChanged || m_payload.size() <= 4)
        return std::nullopt;
    return m_payload.sliced(4);
}

std::optional<std::vector<std::uint32_t>> CanonEvent::availablePropertyValues() const
{
    if (m_code != CanonEOSEvent::availListChanged)
        return std::nullopt;
    const auto count = wordAt(8);
    if (!count || *count > kMaxAvailableValues)
        return std::nullopt;
    PTPDecoder decoder(m_payload);
    decoder.skip(12);
    std::vector<std::uint32_t> values;
    // The reservation is capped by the bytes at hand: a count of 500 with 40 bytes left reserves
    // 10 entries.
    values.reserve(std::min<qsizetype>(*count, decoder.remaining() / 4));
    for (std::uint32_t i = 0; i < *count; ++i) {
        const auto value = decoder.readUInt32();
        if (!value)
            break;
        values.push_back(*value);
    }
    return values;
}

std::optional<QByteArray> CanonEvent::availableValuesData() const
{
    if (m_code != CanonEOSEvent::availListChanged || m_payload.size() <= 8)
        return std::nullopt;
    return m_payload.sliced(8);
}
