/*
 * Decodes a device property descriptor from bytes and hands out its list of allowed values. The
 * fields are read strictly in order from one decoder, since the type read early on decides how the
 * later values are read. Any field that cannot be read makes the whole parse absent.
 */
#include "ptp/DevicePropDesc.h"

#include "ptp/PTPDecoder.h"

namespace {
constexpr std::uint8_t kFormRange = 1;
constexpr std::uint8_t kFormEnumeration = 2;
} // namespace

std::optional<std::vector<PTPValue>> DevicePropDesc::allowedValues() const
{
    // Only an enumeration has a list; a range answers absent and is not expanded into its steps.
    if (const auto* e = std::get_if<Enumeration>(&form))
        return e->values;
    return std::nullopt;
}

std::optional<DevicePropDesc> DevicePropDesc::parse(const QByteArray& bytes)
{
    PTPDecoder decoder(bytes);
    const auto code = decoder.readUInt16();
    const auto typeCode = decoder.readUInt16();
    if (!code || !typeCode)
        return std::nullopt;
    const auto type = ptpDataTypeFromRaw(*typeCode);
    if (!type)
        return std::nullopt;
    const auto getSet = decoder.readUInt8();
    if (!getSet)
        return std::nullopt;
    auto factory = decoder.readValue(*type);
    if (!factory)
        return std::nullopt;
    auto current = decoder.readValue(*type);
    if (!current)
        return std::nullopt;
    const auto formFlag = decoder.readUInt8();
    if (!formFlag)
        return std::nullopt;

    // The form starts as None and stays so for any flag other than 1 or 2, without an error.
    DevicePropDesc desc{*code, *type, *getSet == 1, std::move(*factory), std::move(*current), None{}};
    if (*formFlag == kFormRange) {
        auto min = decoder.readValue(*type);
        // Each read runs only if the one before succeeded, so testing step covers all three.
        auto max = min ? decoder.readValue(*type) : std::nullopt;
        auto step = max ? decoder.readValue(*type) : std::nullopt;
        if (!step)
            return std::nullopt;
        desc.form = Range{std::move(*min), std::move(*max), std::move(*step)};
    } else if (*formFlag == kFormEnumeration) {
        const auto count = decoder.readUInt16();
        if (!count)
            return std::nullopt;
        Enumeration enumeration;
        // A count of 65535 with 10 bytes left reserves only 10 entries.
        enumeration.values.reserve(std::min<qsizetype>(*count, decoder.remaining()));
        for (int i = 0; i < *count; ++i) {
            auto value = decoder.readValue(*type);
            // A list shorter than its count refuses the descriptor; no partial list is kept.
            if (!value)
                return std::nullopt;
            enumeration.values.push_back(std::move(*value));
        }
        desc.form = std::move(enumeration);
    }
    return desc;
}
