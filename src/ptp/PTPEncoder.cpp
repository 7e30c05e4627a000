#include "ptp/PTPEncoder.h"

namespace {
constexpr qsizetype kMaxStringUnits = 254; // plus the terminator gives the largest count, 255
}

void PTPEncoder::writeUInt8(std::uint8_t value)
{
    data.append(static_cast<char>(value));
}

void PTPEncoder::writeUInt16(std::uint16_t value)
{
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    data.append(bytes, 2);
}

void PTPEncoder::writeUInt32(std::uint32_t value)
{
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF),
        static_cast<char>((value >> 16) & 0xFF), static_cast<char>(value >> 24)};
    data.append(bytes, 4);
}

void PTPEncoder::writeUInt64(std::uint64_t value)
{
    writeUInt32(static_cast<std::uint32_t>(value));
    writeUInt32(static_cast<std::uint32_t>(value >> 32));
}

void PTPEncoder::writeString(QStringView text)
{
    if (text.isEmpty()) {
        writeUInt8(0);
        return;
    }
    qsizetype units = std::min(text.size(), kMaxStringUnits);
    if (units < text.size() && text.at(units - 1).isHighSurrogate())
        --units;
    writeUInt8(static_cast<std::uint8_t>(units + 1));
    for (qsizetype i = 0; i < units; ++i)
        writeUInt16(text.at(i).unicode());
    writeUInt16(0);
}

void PTPEncoder::writeValue(const PTPValue& value)
{
    std::visit(
        [this](const auto& v) {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, QString>)
                writeString(v);
            else if constexpr (sizeof(T) == 1)
                writeUInt8(static_cast<std::uint8_t>(v));
            else if constexpr (sizeof(T) == 2)
                writeUInt16(static_cast<std::uint16_t>(v));
            else
                writeUInt32(static_cast<std::uint32_t>(v));
        },
        value.storage());
}

void PTPEncoder::patchUInt32(qsizetype offset, std::uint32_t value)
{
    if (offset < 0 || offset + 4 > data.size())
        return;
    char* p = data.data() + offset;
    p[0] = static_cast<char>(value & 0xFF);
    p[1] = static_cast<char>((value >> 8) & 0xFF);
    p[2] = static_cast<char>((value >> 16) & 0xFF);
    p[3] = static_cast<char>(value >> 24);
}
