/*
 * Formats doubles with std::to_chars, which ignores the locale, and gives nan and the infinities
 * fixed words of their own.
 */
#include "foundation/NumberText.h"

#include <charconv>
#include <cmath>

namespace NumberText {

namespace {

QString nonFinite(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
}

} // namespace

QString shortest(double value)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    const double magnitude = std::fabs(value);
    // Plain shortest to_chars would print 100000 as "1e+05"; only the very
    // small and the very large go to the exponent form.
    const bool exponent = (magnitude != 0 && magnitude < 1e-4) || magnitude >= 9007199254740992.0;
    char buffer[64];
    const auto result = std::to_chars(
        buffer, buffer + sizeof buffer, value, exponent ? std::chars_format::scientific : std::chars_format::fixed);
    QString text = QString::fromLatin1(buffer, result.ptr - buffer);
    // to_chars gives "3" for 3.0 and "-0" for negative zero; the suffix makes them "3.0" and
    // "-0.0".
    if (!exponent && !text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

QString fixed(double value, int decimals)
{
    if (!std::isfinite(value))
        return nonFinite(value);
    // The largest double has 309 digits before the point, so with sign and point even that leaves
    // room for 89 decimals.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
    // A result too long for the buffer comes back as "nan".
    if (result.ec != std::errc())
        return nonFinite(std::nan(""));
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

} // namespace NumberText
