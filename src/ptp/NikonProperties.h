#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <span>

// Conversions between the raw exposure values of a Nikon body and the labels
// the operator sees. Raw-to-label accepts every value; label-to-raw gives no
// value for a label it does not read, and for a number that is not finite or
// does not fit the raw type.

namespace NikonApertureValues {
/// f-number x 100: 560 gives "f/5.6", 800 gives "f/8".
QString label(std::uint16_t raw);
/// "f/5.6" (or "5.6") gives 560.
std::optional<std::uint16_t> raw(const QString& label);
} // namespace NikonApertureValues

namespace NikonShutterValues {
inline constexpr std::uint32_t kBulb = 0xFFFFFFFF;
/// Exposure time in 1/10,000 s: 40 gives "1/250", 25000 gives "2.5s", 0xFFFFFFFF "Bulb", 0 "—".
QString label(std::uint32_t raw);
std::optional<std::uint32_t> raw(const QString& label);
} // namespace NikonShutterValues

namespace NikonISOValues {
QString label(std::uint16_t raw);
/// Decimal digits only, up to 65535.
std::optional<std::uint16_t> raw(const QString& label);
} // namespace NikonISOValues

namespace NikonWhiteBalanceValues {
struct Entry {
    std::uint16_t code;
    const char* label;
};
/// The eleven modes in their fixed order.
std::span<const Entry> table();
/// The table's label, else "0x" and the code in lower-case hex.
QString label(std::uint16_t raw);
/// The code whose label matches regardless of letter case.
std::optional<std::uint16_t> raw(const QString& label);
} // namespace NikonWhiteBalanceValues
