#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

/// The coding rules every profile file follows.
namespace ProfileJson {

/// 36 characters, upper-case hexadecimal digits.
QString uuidText(const QUuid& id);
/// Only the 8-4-4-4-12 form (either case); no braces, no other form.
std::optional<QUuid> uuidFrom(const QJsonValue& value);

/// UTC, whole seconds, "Z": 2025-03-01T17:05:09Z.
QString dateText(const QDateTime& date);
/// The internet date-time form without a fraction of a second; anything else is refused.
std::optional<QDateTime> dateFrom(const QJsonValue& value);
/// `date` cut to the whole second, as a file keeps it.
QDateTime wholeSeconds(const QDateTime& date);

/// Pretty-printed, keys sorted at every level.
QByteArray encode(const QJsonObject& object);
/// The one object of a file; none when the text is no JSON object.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);

/// The parts joined by " • ", or "Empty" when there is none.
QString joinSummary(const QStringList& parts);
/// "MMM d, h:mm a" in `locale`: "Mar 4, 2:07 PM" in US English.
QString shortDateTime(const QDateTime& date, const QLocale& locale = QLocale());
/// `prefix`, " — ", then the short date and time.
QString defaultName(const QString& prefix, const QDateTime& now, const QLocale& locale = QLocale());

} // namespace ProfileJson
