#pragma once

#include "templates/VraxColor.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// Reading the value texts of template files. Locale-independent: a file
/// reads the same under every locale.
namespace VraxValueText {

/// Numbers beyond this magnitude are unreadable: no template means them, and
/// they would overflow whole-number conversions later.
inline constexpr double kMaxMagnitude = 1e9;

/// Element text: white space and line breaks removed from both ends.
QStringView trimmed(QStringView text);

/// The whole text as one finite number in the C form (sign, digits, fraction,
/// exponent, or hexadecimal with "0x"); nothing before or after it.
/// Infinities, NaN and magnitudes above kMaxMagnitude are unreadable.
std::optional<double> number(QStringView text);

/// "+" or "-" and decimal digits only, within the signed 64-bit range.
std::optional<std::int64_t> integer(QStringView text);

/// Blanks, "{" and "}" removed anywhere, split at ",", empty pieces dropped:
/// two numbers make a size, four a rectangle (x, y, width, height).
std::optional<QSizeF> size(QStringView text);
std::optional<QRectF> rect(QStringView text);

/// A template's canvas size: as size(), but sides of any magnitude, infinity
/// included, are read, so that an oversized canvas is refused as too large
/// instead of being taken for an empty one.
std::optional<QSizeF> canvasSize(QStringView text);

/// "#RRGGBBAA" or "#RRGGBB" (sRGB), "#", blanks, tabs and line breaks removed
/// from the ends; each pair an integer in base 16 divided by 255.
std::optional<VraxColor> color(QStringView text);

/// Lower-cased "yes", "true" or "1"; not trimmed.
bool isYes(QStringView text);

} // namespace VraxValueText
