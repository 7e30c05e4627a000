/*
 * Reads a destination from JSON into a checked struct, writes it back, and derives its folder
 * paths. Small typed readers fill one field each or return an error, and the first error ends the
 * reading, so the caller gets a complete destination or a reason. Folder names are kept as read,
 * even unusable ones; they are checked when a path is asked for. The SFTP password must be present
 * as a string when an SFTP block is read but is written back empty, so it does not survive a round
 * trip.
 */
#include "upload/UploadDestination.h"

#include "foundation/AppSettings.h"
#include "foundation/Paths.h"

#include <QJsonValue>

#include <cmath>

namespace {

using Read = std::expected<void, QString>;

// One message serves both cases because a missing key reads as an undefined value, which fails the
// type check just as a wrong type does.
std::unexpected<QString> badKey(const QString& key)
{
    return std::unexpected(QStringLiteral("the key \"%1\" is missing or has the wrong type").arg(key));
}

Read readString(const QJsonObject& o, const QString& key, QString& out)
{
    const QJsonValue v = o.value(key);
    if (!v.isString())
        return badKey(key);
    out = v.toString();
    return {};
}

Read readBool(const QJsonObject& o, const QString& key, bool& out)
{
    const QJsonValue v = o.value(key);
    if (!v.isBool())
        return badKey(key);
    out = v.toBool();
    return {};
}

Read readInteger(const QJsonObject& o, const QString& key, std::int64_t& out)
{
    const QJsonValue v = o.value(key);
    if (!v.isDouble())
        return badKey(key);
    const double n = v.toDouble();
    // JSON numbers arrive as doubles: 22 passes, 22.5 does not. The bound lies just below the
    // largest 64-bit integer (about 9.22e18), so the cast below cannot overflow.
    if (n != std::floor(n) || std::fabs(n) > 9.2e18)
        return badKey(key);
    out = static_cast<std::int64_t>(n);
    return {};
}

// Two layers of answer: the outer one says whether the block could be read, the inner one whether
// there was a block. Missing or null is valid and gives no config; a block of another type is an
// error.
std::expected<std::optional<UploadDestination::HTTPConfig>, QString> readHttp(const QJsonObject& o)
{
    const QJsonValue v = o.value(QLatin1String("http"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        return badKey(QStringLiteral("http"));
    UploadDestination::HTTPConfig config;
    if (auto r = readString(v.toObject(), QStringLiteral("uploadURL"), config.uploadURL); !r)
        return std::unexpected(QStringLiteral("in \"http\": ") + r.error());
    return config;
}

std::expected<std::optional<UploadDestination::SFTPConfigBlob>, QString> readSFTP(const QJsonObject& o)
{
    const QJsonValue v = o.value(QLatin1String("sftp"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    if (!v.isObject())
        return badKey(QStringLiteral("sftp"));
    const QJsonObject s = v.toObject();
    UploadDestination::SFTPConfigBlob config;
    // The braces run all five reads, left to right, before the loop looks at a result. Several may
    // fail, and the first in this order is reported; the partly filled config is then dropped.
    for (const Read& r :
        {readString(s, QStringLiteral("host"), config.host), readInteger(s, QStringLiteral("port"), config.port),
            readString(s, QStringLiteral("username"), config.username),
            readString(s, QStringLiteral("password"), config.password),
            readString(s, QStringLiteral("remotePath"), config.remotePath)}) {
        if (!r)
            return std::unexpected(QStringLiteral("in \"sftp\": ") + r.error());
    }
    return config;
}

QString folderIn(const QString& name, const QString& fallback)
{
    return Paths::documentsSubfolder(isSafeFolderName(name) ? name : fallback);
}

} // namespace

QString folderPrefix(DestinationKind kind)
{
    return kind == DestinationKind::http ? QStringLiteral("forUpload") : QStringLiteral("forSftp");
}

QString donePrefix(DestinationKind kind)
{
    return kind == DestinationKind::http ? QStringLiteral("doneUpload") : QStringLiteral("doneSftp");
}

bool isSafeFolderName(const QString& name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") && !name.contains(u'/')
        && !name.contains(QChar(0));
}

// Each call makes a fresh id, so two fallbacks of the same kind do not compare equal. Just the
// block that belongs to the kind is filled, and fields not set here keep the struct's defaults,
// such as the 30 second retry delay.
UploadDestination UploadDestination::fallback(DestinationKind kind)
{
    UploadDestination d;
    d.id = QUuid::createUuid();
    d.displayName = kind == DestinationKind::http ? QStringLiteral("Upload") : QStringLiteral("SFTP");
    d.kind = kind;
    d.queueFolderName = folderPrefix(kind);
    d.doneFolderName = donePrefix(kind);
    if (kind == DestinationKind::http)
        d.http = HTTPConfig{AppSettings::factoryDefaults().uploadURL};
    else
        d.sftp = SFTPConfigBlob{};
    return d;
}

// "Foto & Söhne 2" becomes "foto-s-hne-2": the space, the ampersand and the next space share one
// hyphen, and the "ö" gets its own. Hyphens already in the text are kept as they are, so "a--b"
// stays "a--b".
QString UploadDestination::slug(const QString& text)
{
    QString out;
    bool lastHyphen = false;
    const QString lower = text.toLower();
    for (const uint c : lower.toUcs4()) {
        const bool kept = (c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9') || c == U'-';
        if (kept) {
            out.append(QChar(char16_t(c)));
            lastHyphen = c == U'-';
        } else if (!lastHyphen) {
            out.append(u'-');
            lastHyphen = true;
        }
    }
    // Trims hyphens at both ends. The `begin < end` guards matter for text with nothing to keep:
    // "!!!" has become "-", both indexes meet at 1, and the result is empty.
    qsizetype begin = 0;
    qsizetype end = out.size();
    while (begin < end && out[begin] == u'-')
        ++begin;
    while (end > begin && out[end - 1] == u'-')
        --end;
    return out.mid(begin, end - begin);
}

QString UploadDestination::queueFolderURL() const
{
    return folderIn(queueFolderName, folderPrefix(kind));
}

QString UploadDestination::doneFolderURL() const
{
    return folderIn(doneFolderName, donePrefix(kind));
}

bool UploadDestination::hasValidRetryDelay() const
{
    // The finite test is needed beside the comparison because infinity would pass `>= 0`.
    return std::isfinite(retryDelay) && retryDelay >= 0;
}

QJsonObject UploadDestination::toJson() const
{
    // The id is written in the 36-character form without braces, the length `fromJson` insists on.
    QJsonObject o{
        {QStringLiteral("id"), id.toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("displayName"), displayName},
        {QStringLiteral("kind"), toRaw(kind)},
        {QStringLiteral("queueFolderName"), queueFolderName},
        {QStringLiteral("doneFolderName"), doneFolderName},
        {QStringLiteral("enabled"), enabled},
        {QStringLiteral("autoStartOnLaunch"), autoStartOnLaunch},
        {QStringLiteral("autoRetry"), autoRetry},
        {QStringLiteral("retryDelay"), retryDelay},
        {QStringLiteral("postAction"), ::toJson(postAction)},
    };
    if (http)
        o.insert(QStringLiteral("http"), QJsonObject{{QStringLiteral("uploadURL"), http->uploadURL}});
    // A block that is not set is left out rather than written as null. The password key stays,
    // with an empty string, because `readSFTP` refuses a block that lacks it.
    if (sftp)
        o.insert(QStringLiteral("sftp"),
            QJsonObject{{QStringLiteral("host"), sftp->host}, {QStringLiteral("port"), qint64(sftp->port)},
                {QStringLiteral("username"), sftp->username}, {QStringLiteral("password"), QString()},
                {QStringLiteral("remotePath"), sftp->remotePath}});
    return o;
}

std::expected<UploadDestination, QString> UploadDestination::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::unexpected(QStringLiteral("a destination is not an object"));
    const QJsonObject o = json.toObject();
    UploadDestination d;
    QString id;
    QString kind;
    QString action;
    // As in `readSFTP`, all reads run first and the first failure is returned. The id, kind and
    // action land in plain strings here and are parsed below, once they are known to be strings.
    for (const Read& r : {readString(o, QStringLiteral("id"), id),
             readString(o, QStringLiteral("displayName"), d.displayName), readString(o, QStringLiteral("kind"), kind),
             readString(o, QStringLiteral("queueFolderName"), d.queueFolderName),
             readString(o, QStringLiteral("doneFolderName"), d.doneFolderName),
             readBool(o, QStringLiteral("enabled"), d.enabled),
             readBool(o, QStringLiteral("autoStartOnLaunch"), d.autoStartOnLaunch),
             readBool(o, QStringLiteral("autoRetry"), d.autoRetry),
             readString(o, QStringLiteral("postAction"), action)}) {
        if (!r)
            return std::unexpected(r.error());
    }
    d.id = QUuid::fromString(id);
    // `fromString` also takes the form with braces, which is 38 characters long; the length test
    // refuses it. An id of all zeros counts as null and is refused too.
    if (d.id.isNull() || id.size() != 36)
        return badKey(QStringLiteral("id"));
    const auto parsedKind = fromRaw<DestinationKind>(kind);
    if (!parsedKind)
        return badKey(QStringLiteral("kind"));
    d.kind = *parsedKind;
    const QJsonValue delay = o.value(QLatin1String("retryDelay"));
    if (!delay.isDouble())
        return badKey(QStringLiteral("retryDelay"));
    d.retryDelay = delay.toDouble();
    // A negative delay does not fail the reading. It is kept as it was read, so
    // `hasValidRetryDelay` can still report it; a valid one is held to the settings' limits.
    if (d.hasValidRetryDelay())
        d.retryDelay = AppSettings::heldUploadRetryDelay(d.retryDelay);
    const auto parsedAction = fromRaw<PostUploadAction>(action);
    if (!parsedAction)
        return badKey(QStringLiteral("postAction"));
    d.postAction = *parsedAction;
    // Both blocks are read whatever the kind is, so an SFTP destination can carry an HTTP block as
    // well, and a malformed block fails the whole destination even if the kind does not use it.
    auto httpBlock = readHttp(o);
    if (!httpBlock)
        return std::unexpected(httpBlock.error());
    d.http = *httpBlock;
    auto sftpBlock = readSFTP(o);
    if (!sftpBlock)
        return std::unexpected(sftpBlock.error());
    d.sftp = *sftpBlock;
    return d;
}
