/*
 * Converts raw exposure settings to display labels and reads such labels back. Aperture and
 * shutter share a strict number reader and a rounding step with a range check; ISO reads digits
 * itself, and white balance looks up a table. Labels can be rounded, so a raw value need not
 * survive the round trip.
 */
#include "ptp/NikonProperties.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace {

/// The whole text as a decimal floating-point number; nothing around it, no
/// infinities, no NaN, no hexadecimal.
std::optional<double> readNumber(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    // from_chars takes no plus sign; one is allowed before the digits.
    if (bytes.startsWith('+') && bytes.size() > 1 && bytes[1] != '-' && bytes[1] != '+')
        bytes.remove(0, 1);
    if (bytes.isEmpty())
        return std::nullopt;
    const char first = bytes[bytes.startsWith('-') ? 1 : 0];
    if (!(first >= '0' && first <= '9') && first != '.')
        return std::nullopt; // "inf", "nan" and blanks
    double value = 0;
    const char* end = bytes.constData() + bytes.size();
    const auto [ptr, ec] = std::from_chars(bytes.constData(), end, value, std::chars_format::general);
    // The number must reach the end of the text, so "5.6x" is refused, as is a number too large
    // for a double.
    if (ec != std::errc() || ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

/// `value` rounded half away from zero, when it is finite and fits `T`.
template <typename T>
std::optional<T> roundedFit(double value)
{
    // Catches the infinity that a label of "1/0" produces through its division.
    if (!std::isfinite(value))
        return std::nullopt;
    const double rounded = std::round(value);
    // The range is tested after rounding and before the cast, since converting a double that does
    // not fit is undefined: for 16 bits, 65535.4 becomes 65535 while 65535.5 is refused.
    if (rounded < 0 || rounded > double(std::numeric_limits<T>::max()))
        return std::nullopt;
    return static_cast<T>(rounded);
}

QString oneDecimal(double value)
{
    return QString::asprintf("%.1f", value);
}

// The cast drops any fraction, so callers pass values that are already integral.
QString whole(double value)
{
    return QString::number(static_cast<qulonglong>(value));
}

} // namespace

namespace NikonApertureValues {

QString label(std::uint16_t raw)
{
    const double f = raw / 100.0;
    // One decimal is kept at most: 563 shows as "f/5.6", which reads back as 560.
    return QStringLiteral("f/") + (f != std::floor(f) ? oneDecimal(f) : whole(f));
}

std::optional<std::uint16_t> raw(const QString& label)
{
    const auto number = readNumber(QString(label).remove(QStringLiteral("f/")));
    if (!number)
        return std::nullopt;
    return roundedFit<std::uint16_t>(*number * 100);
}

} // namespace NikonApertureValues

namespace NikonShutterValues {

QString label(std::uint32_t raw)
{
    // Tested first, because the marker would otherwise print as an exposure of 429496.7s.
    if (raw == kBulb)
        return QStringLiteral("Bulb");
    // Zero must leave here, before the reciprocal below would divide by it.
    if (raw == 0)
        return QStringLiteral("\u2014");
    const double seconds = raw / 10000.0;
    if (seconds >= 1)
        return (seconds == std::floor(seconds) ? whole(seconds) : oneDecimal(seconds)) + QLatin1Char('s');
    // The denominator is rounded: a raw 3 is 0.0003 s and shows as "1/3333", which reads back as
    // 3.
    return QStringLiteral("1/") + whole(std::round(1 / seconds));
}

std::optional<std::uint32_t> raw(const QString& label)
{
    if (label.compare(QStringLiteral("Bulb"), Qt::CaseInsensitive) == 0)
        return kBulb;
    // The forms do not mix: "1/250s" fails here on "250s", then fails below on "1/250", and gives
    // no value.
    if (label.startsWith(QStringLiteral("1/"))) {
        if (const auto denominator = readNumber(label.sliced(2)))
            return roundedFit<std::uint32_t>(10000 / *denominator);
    }
    if (label.endsWith(QLatin1Char('s'))) {
        if (const auto seconds = readNumber(label.chopped(1)))
            return roundedFit<std::uint32_t>(*seconds * 10000);
    }
    return std::nullopt;
}

} // namespace NikonShutterValues

namespace NikonISOValues {

QString label(std::uint16_t raw)
{
    return QString::number(raw);
}

std::optional<std::uint16_t> raw(const QString& label)
{
    // Five digits reach 99999 at most, so the 32-bit sum cannot overflow; values above 65535 are
    // refused after the loop.
    if (label.isEmpty() || label.size() > 5)
        return std::nullopt;
    std::uint32_t value = 0;
    for (const QChar c : label) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + std::uint32_t(c.unicode() - '0');
    }
    if (value > std::numeric_limits<std::uint16_t>::max())
        return std::nullopt;
    return static_cast<std::uint16_t>(value);
}

} // namespace NikonISOValues

namespace NikonWhiteBalanceValues {

std::span<const Entry> table()
{
    // Codes 1 to 7 are the standard PTP white balance modes; those from 0x8010 have the high bit
    // that marks vendor values.
    static constexpr Entry entries[] = {
        {1, "Manual"},
        {2, "Auto"},
        {3, "One-push Auto"},
        {4, "Daylight"},
        {5, "Fluorescent"},
        {6, "Tungsten"},
        {7, "Flash"},
        {0x8010, "Cloudy"},
        {0x8011, "Shade"},
        {0x8012, "Color temperature"},
        {0x8013, "Preset"},
    };
    return entries;
}

QString label(std::uint16_t raw)
{
    for (const Entry& entry : table()) {
        if (entry.code == raw)
            return QString::fromLatin1(entry.label);
    }
    // This form is for display only: raw compares table labels, so "0x8014" does not read back.
    return QStringLiteral("0x") + QString::number(raw, 16);
}

std::optional<std::uint16_t> raw(const QString& label)
{
    for (const Entry& entry : table()) {
        if (label.compare(QLatin1String(entry.label), Qt::CaseInsensitive) == 0)
            return entry.code;
    }
    return std::nullopt;
}

} // namespace NikonWhiteBalanceValues
