/*
 * Picks the value table that belongs to a property code and uses it to turn a value into a label
 * or a label into a value. Both directions share tableFor, so a property gains them together when
 * it gets a case there.
 */
#include "ptp/CanonPropertyFormatter.h"

#include "ptp/CanonProperty.h"
#include "ptp/CanonValueTable.h"

namespace CanonPropertyFormatter {
namespace {

// The pointer refers to a static table and is not owned by the caller; null means the property has
// no table.
const CanonValueTable* tableFor(std::uint16_t code)
{
    switch (code) {
    case CanonProperty::iso: return &CanonISOValues::table();
    case CanonProperty::aperture: return &CanonApertureValues::table();
    case CanonProperty::shutterSpeed: return &CanonShutterValues::table();
    case CanonProperty::whiteBalance: return &CanonWhiteBalanceValues::table();
    default: return nullptr;
    }
}

// uint32 values keep only their low 16 bits, unchecked: the camera reports these properties in one word.
std::optional<std::uint16_t> rawAsUInt16(const PTPValue& value)
{
    switch (value.kind()) {
    case PTPValue::Kind::uint8:
    case PTPValue::Kind::uint16:
    // For ISO, 0x00010048 is cut to 0x0048 and labelled "100".
    case PTPValue::Kind::uint32: return static_cast<std::uint16_t>(*value.asUInt32() & 0xFFFF);
    default: return std::nullopt;
    }
}

} // namespace

QString label(std::uint16_t code, const PTPValue& value)
{
    const auto raw = rawAsUInt16(value);
    const CanonValueTable* table = tableFor(code);
    if (!raw || !table)
        return value.description();
    return table->label(*raw);
}

std::optional<PTPValue> rawValue(std::uint16_t code, QStringView label)
{
    const CanonValueTable* table = tableFor(code);
    if (!table)
        return std::nullopt;
    const auto raw = table->raw(label);
    // The result is 16 bits wide, whatever width the value had when it was read.
    return raw ? std::optional<PTPValue>(PTPValue::uint16(*raw)) : std::nullopt;
}

} // namespace CanonPropertyFormatter
