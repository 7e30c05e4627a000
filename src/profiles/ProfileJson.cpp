/*
 * Defines the text forms of ids, dates and whole objects in profile files, and the wording of
 * summaries and default names. The readers are stricter than Qt's own parsers: a pattern checks
 * the text before Qt converts it, and a mismatch gives an empty optional rather than a default
 * value.
 */
#include "profiles/ProfileJson.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>

namespace ProfileJson {

QString uuidText(const QUuid& id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> uuidFrom(const QJsonValue& value)
{
    // QUuid::fromString also takes braces and answers bad text with a null UUID, so the form is
    // checked first.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    return QUuid::fromString(value.toString());
}

QString dateText(const QDateTime& date)
{
    // The quoted Z is literal text, not a computed zone, so the conversion to UTC must come before
    // formatting: 18:05:09.700 at +01:00 is written as 17:05:09Z.
    return wholeSeconds(date).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss'Z'"));
}

std::optional<QDateTime> dateFrom(const QJsonValue& value)
{
    // Whole seconds only: a fraction is not the form the files are written in.
    static const QRegularExpression form(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}T\\d{2}:\\d{2}:\\d{2}(Z|[+-]\\d{2}:\\d{2})$"));
    if (!value.isString() || !form.match(value.toString()).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODate);
    // The pattern only counts digits. "2025-02-30T10:00:00Z" matches it and is refused here
    // because the day does not exist.
    if (!date.isValid())
        return std::nullopt;
    // Offsets are folded into UTC, so 19:05:09+02:00 is kept as 17:05:09.
    return date.toUTC();
}

QDateTime wholeSeconds(const QDateTime& date)
{
    return QDateTime::fromSecsSinceEpoch(date.toSecsSinceEpoch(), Qt::UTC);
}

QByteArray encode(const QJsonObject& object)
{
    // QJsonObject keeps its keys sorted, at every level.
    return QJsonDocument(object).toJson(QJsonDocument::Indented);
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A top-level array parses without an error, hence the separate test for an object.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString joinSummary(const QStringList& parts)
{
    return parts.isEmpty() ? QStringLiteral("Empty") : parts.join(QStringLiteral(" \u2022 "));
}

QString shortDateTime(const QDateTime& date, const QLocale& locale)
{
    // The pattern fixes the order of the fields; the locale supplies the month name and the AM/PM
    // text.
    return locale.toString(date.toLocalTime(), QStringLiteral("MMM d, h:mm AP"));
}

QString defaultName(const QString& prefix, const QDateTime& now, const QLocale& locale)
{
    return prefix + QStringLiteral(" \u2014 ") + shortDateTime(now, locale);
}

} // namespace ProfileJson
