/*
 * Turns byte counts, dates and durations into text for display. The date functions differ only in
 * the pair of styles they pass to formatDateTime, which caches ICU formatters by locale and
 * styles. Durations use a fixed layout that ignores the locale.
 */
#include "foundation/Formatting.h"

#include <QHash>
#include <QLocale>

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cmath>
#include <memory>

namespace {

// ICU knows the medium styles that QLocale lacks. Formatters are costly to make
// and not safe to share between threads, so each thread keeps its own.
QString formatDateTime(const QDateTime& dateTime, icu::DateFormat::EStyle style, icu::DateFormat::EStyle timeStyle)
{
    if (!dateTime.isValid())
        return {};
    // Read on each call and made part of the key, so a changed default locale takes effect at
    // once. Medium date with short time in en_US has the key "en_US/2/3".
    const QString localeName = QLocale().name();
    thread_local QHash<QString, std::shared_ptr<icu::DateFormat>> formatters;
    const QString cacheKey = localeName + QLatin1Char('/') + QString::number(static_cast<int>(style)) + QLatin1Char('/')
        + QString::number(static_cast<int>(timeStyle));
    auto formatter = formatters.value(cacheKey);
    if (!formatter) {
        formatter.reset(
            icu::DateFormat::createDateTimeInstance(style, timeStyle, icu::Locale(localeName.toUtf8().constData())));
        // The fallback is not cached: the next call tries ICU again.
        if (!formatter) {
            return QLocale().toString(
                dateTime, style == icu::DateFormat::kShort ? QLocale::ShortFormat : QLocale::LongFormat);
        }
        formatters.insert(cacheKey, formatter);
    }
    icu::UnicodeString text;
    // UDate also counts milliseconds since the epoch. The wall time shown follows the formatter's
    // zone, not the one set in dateTime.
    formatter->format(static_cast<UDate>(dateTime.toMSecsSinceEpoch()), text);
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

} // namespace

QString formattedBytes(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString formattedMedium(const QDateTime& dateTime)
{
    return formatDateTime(dateTime, icu::DateFormat::kMedium, icu::DateFormat::kMedium);
}

QString formattedMediumDateShortTime(const QDateTime& dateTime)
{
    return formatDateTime(dateTime, icu::DateFormat::kMedium, icu::DateFormat::kShort);
}

QString formattedShort(const QDateTime& dateTime)
{
    return formatDateTime(dateTime, icu::DateFormat::kShort, icu::DateFormat::kShort);
}

QString formattedDuration(double seconds)
{
    const double rounded = std::round(seconds); // halves away from zero
    // The bound lies just under 2^63, about 9.22e18, so the cast below cannot overflow.
    if (!std::isfinite(rounded) || std::fabs(rounded) >= 9.2e18)
        return QStringLiteral("--:--");
    // The sign is taken off before the split, or both parts would carry it: -65.4 rounds to -65,
    // splits into 1 and 05, and gives "-1:05". -0.4 rounds to negative zero, which is not below 0,
    // and gives "0:00".
    const qint64 whole = static_cast<qint64>(std::fabs(rounded));
    const QString text = QStringLiteral("%1:%2")
                             .arg(QString::number(whole / 60))
                             .arg(QString::number(whole % 60), 2, QLatin1Char('0'));
    return rounded < 0 ? QLatin1Char('-') + text : text;
}
