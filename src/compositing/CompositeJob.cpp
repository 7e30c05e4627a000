/*
 * Builds composite jobs and carries them to and from keyed maps. fromKeyed() and fromJson() share
 * one reader, read(), and differ only in the date function they hand it: date values in the one,
 * seconds since the reference date in the other. Reading stops at the first bad entry and returns
 * its error text, so a caller never gets a half-filled job. The key strings are spelt separately
 * in the writers and the readers and have to stay in step.
 */
#include "compositing/CompositeJob.h"

#include "compositing/KeyedValues.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <functional>

namespace {

// JSON job files count seconds from the property-list epoch.
const QDateTime kReferenceDate(QDate(2001, 1, 1), QTime(0, 0), QTimeZone::utc());

using DateReader = std::function<std::expected<QDateTime, QString>(const QVariantMap&, const QString&)>;

std::expected<QDateTime, QString> plistDate(const QVariantMap& map, const QString& key)
{
    const QVariant value = map.value(key);
    if (!value.isValid() || value.isNull())
        return std::unexpected(QStringLiteral("\"%1\" is missing").arg(key));
    // The stored type is checked first because toDateTime() would also convert a string that looks
    // like a date; here such a string is refused.
    if (value.typeId() != QMetaType::QDateTime || !value.toDateTime().isValid())
        return std::unexpected(QStringLiteral("\"%1\" is not a date").arg(key));
    return value.toDateTime().toUTC();
}

std::expected<QDateTime, QString> jsonDate(const QVariantMap& map, const QString& key)
{
    const auto seconds = KeyedValues::number(map, key);
    if (!seconds)
        return std::unexpected(seconds.error());
    // The finite test is needed for NaN, which passes the size comparison. The bound keeps the
    // milliseconds at or below 1e16, well inside qint64, so neither the rounding nor the cast can
    // overflow.
    if (!std::isfinite(*seconds) || std::fabs(*seconds) > 1e13)
        return std::unexpected(QStringLiteral("\"%1\" is not a usable date").arg(key));
    // Rounded to the nearest millisecond: 1.5 becomes 1500 ms, giving 2001-01-01 00:00:01.500 UTC.
    // Negative seconds give dates before 2001.
    return kReferenceDate.addMSecs(qint64(std::llround(*seconds * 1000)));
}

std::expected<QUuid, QString> uuid(const QVariantMap& map)
{
    const auto text = KeyedValues::text(map, QStringLiteral("id"));
    if (!text)
        return std::unexpected(text.error());
    // QUuid::fromString() answers text it cannot parse with a null id, not an error, so the shape
    // is checked beforehand. Both letter cases pass; braces round the id do not. Being static, the
    // pattern is built once.
    static const QRegularExpression form(
        QStringLiteral("^[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}$"));
    if (!form.match(*text).hasMatch())
        return std::unexpected(QStringLiteral("\"id\" is not a UUID"));
    return QUuid::fromString(*text);
}

std::expected<CompositeJob, QString> read(const QVariantMap& map, const DateReader& date)
{
    CompositeJob job;
    const auto id = uuid(map);
    if (!id)
        return std::unexpected(id.error());
    job.id = *id;
    // Each key is paired with a pointer into the local job, so a value that was read lands
    // directly in its field.
    for (auto [key, field] : {std::pair{"templateSubfolder", &job.templateSubfolder},
             {"templateTitle", &job.templateTitle}, {"sourcePhotoFilename", &job.sourcePhotoFilename}}) {
        const auto value = KeyedValues::text(map, QLatin1String(key));
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    const auto adjustment = KeyedValues::dictionary(map, QStringLiteral("adjustment"));
    if (!adjustment)
        return std::unexpected(adjustment.error());
    const auto placed = SubjectAdjustment::fromKeyed(*adjustment);
    // The outer key goes along with the inner error, as the inner reader knows nothing of the map
    // it sits in.
    if (!placed)
        return std::unexpected(KeyedValues::nested(QStringLiteral("adjustment"), placed.error()));
    job.adjustment = *placed;
    const QVariant upload = map.value(QStringLiteral("uploadInfo"));
    // An absent or null entry leaves the job without upload details. Anything else has to read
    // completely, or the whole job is refused.
    if (upload.isValid() && !upload.isNull()) {
        const auto keyed = KeyedValues::dictionary(map, QStringLiteral("uploadInfo"));
        if (!keyed)
            return std::unexpected(keyed.error());
        const auto info = JobUploadInfo::fromKeyed(*keyed);
        if (!info)
            return std::unexpected(KeyedValues::nested(QStringLiteral("uploadInfo"), info.error()));
        job.uploadInfo = *info;
    }
    // The one step that depends on the source: the caller's reader decides what form a date takes.
    for (auto [key, field] : {std::pair{"createdAt", &job.createdAt}, {"modifiedAt", &job.modifiedAt}}) {
        const auto value = date(map, QLatin1String(key));
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    return job;
}

} // namespace

QVariantMap JobUploadInfo::keyed() const
{
    // All seven entries are written even when empty, since fromKeyed() looks up each of them.
    return {{QStringLiteral("account"), account}, {QStringLiteral("location"), location},
        {QStringLiteral("code"), code}, {QStringLiteral("email"), email}, {QStringLiteral("codes"), codes},
        {QStringLiteral("emails"), emails}, {QStringLiteral("event"), event}};
}

std::expected<JobUploadInfo, QString> JobUploadInfo::fromKeyed(const QVariantMap& map)
{
    JobUploadInfo info;
    for (auto [key, field] : {std::pair{"account", &info.account}, {"location", &info.location}, {"code", &info.code},
             {"email", &info.email}, {"event", &info.event}}) {
        const auto value = KeyedValues::text(map, QLatin1String(key));
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    // A second loop because these fields are lists, and the pairs within one loop must share a
    // type.
    for (auto [key, field] : {std::pair{"codes", &info.codes}, {"emails", &info.emails}}) {
        const auto value = KeyedValues::texts(map, QLatin1String(key));
        if (!value)
            return std::unexpected(value.error());
        *field = *value;
    }
    return info;
}

CompositeJob CompositeJob::make(const QString& templateSubfolder, const QString& templateTitle,
    const SubjectAdjustment& adjustment, const QString& sourcePhotoFilename, std::optional<JobUploadInfo> uploadInfo)
{
    // Read once and used for both dates, so a new job's createdAt and modifiedAt are exactly
    // equal.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // The values are matched to the members by position, so two neighbouring texts swapped here
    // would still compile. An empty title falls back to the subfolder name.
    return {QUuid::createUuid(), templateSubfolder, templateTitle.isEmpty() ? templateSubfolder : templateTitle,
        adjustment, sourcePhotoFilename, std::move(uploadInfo), now, now};
}

QString CompositeJob::idText() const
{
    // QUuid writes lower-case digits, hence the conversion.
    return id.toString(QUuid::WithoutBraces).toUpper();
}

QVariantMap CompositeJob::keyed() const
{
    // The dates go in as QDateTime values, the type plistDate() insists on; jsonDate() wants
    // numbers instead.
    QVariantMap out{
        {QStringLiteral("id"), idText()},
        {QStringLiteral("templateSubfolder"), templateSubfolder},
        {QStringLiteral("templateTitle"), templateTitle},
        {QStringLiteral("adjustment"), adjustment.keyed()},
        {QStringLiteral("sourcePhotoFilename"), sourcePhotoFilename},
        {QStringLiteral("createdAt"), createdAt},
        {QStringLiteral("modifiedAt"), modifiedAt},
    };
    // Without upload details the key is left out altogether, which read() takes as none.
    if (uploadInfo)
        out.insert(QStringLiteral("uploadInfo"), uploadInfo->keyed());
    return out;
}

std::expected<CompositeJob, QString> CompositeJob::fromKeyed(const QVariantMap& map)
{
    return read(map, plistDate);
}

std::expected<CompositeJob, QString> CompositeJob::fromJson(const QByteArray& json)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    // Tested before the object check because a failed parse leaves a null document, which would be
    // reported as "not a JSON object" and lose the parser's own message.
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(QStringLiteral("not JSON: ") + error.errorString());
    if (!document.isObject())
        return std::unexpected(QStringLiteral("not a JSON object"));
    return read(document.object().toVariantMap(), jsonDate);
}
