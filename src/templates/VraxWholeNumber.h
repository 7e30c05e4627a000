#pragma once

#include <cmath>
#include <cstdint>
#include <optional>

/// The one rule for a frame's numbers as whole numbers, on screen as in the file
/// (which the serializer writes so): the nearest, halves away from zero. None for
/// what is no number or lies beyond a signed 64-bit integer.
inline std::optional<std::int64_t> vraxWholeNumber(double value)
{
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!std::isfinite(value) || std::fabs(std::round(value)) >= kLimit)
        return std::nullopt;
    return std::llround(value);
}
