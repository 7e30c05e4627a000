/*
 * Formats a camera file's storage and handle as a fixed-width text key, and turns the device's
 * date text into a QDateTime. The parser checks shape first, then calendar and clock, then zone,
 * and gives nothing as soon as one fails.
 */
#include "platform/CameraFile.h"

#include "foundation/LocalTime.h"

#include <QRegularExpression>
#include <QTimeZone>

QString CameraFile::id() const
{
    return QStringLiteral("%1-%2")
        .arg(storageId, 8, 16, QLatin1Char('0'))
        .arg(handle, 8, 16, QLatin1Char('0'))
        .toUpper();
}

std::optional<QDateTime> CameraFile::parsePTPDate(const QString& text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})T(\\d{2})(\\d{2})(\\d{2})(?:\\.\\d)?(Z|[+-]\\d{4})?$"));
    const auto match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return std::nullopt;
    const auto number = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    const QTime time(number(4), number(5), number(6));
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    const QStringView zone = match.capturedView(7);
    if (zone.isEmpty())
        return localDateTime(date, time); // the camera's local time, taken as the host's
    if (zone == u"Z")
        return QDateTime(date, time, QTimeZone::utc());
    // For "-0530" the sign is -1 and the offset -(5 * 3600 + 30 * 60) = -19800 seconds.
    const int sign = zone.front() == u'-' ? -1 : 1;
    const int hours = zone.sliced(1, 2).toInt();
    const int minutes = zone.sliced(3, 2).toInt();
    const QTimeZone offset(sign * (hours * 3600 + minutes * 60));
    // Minutes need their own test: "+0575" would add up to a valid offset of 6:15.
    if (minutes >= 60 || !offset.isValid())
        return std::nullopt; // no zone has it
    return QDateTime(date, time, offset);
}
