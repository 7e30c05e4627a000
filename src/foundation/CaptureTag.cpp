/*
 * Converts a capture tag to and from a map with text keys, and derives the tag of a following shot
 * from the current one. toMap() leaves out an empty e-mail, an invalid start time and a null shot;
 * fromMap() reads a missing key as that same empty value, so the two agree. Only the session is
 * required on reading.
 */
#include "foundation/CaptureTag.h"

#include "foundation/SidecarKeys.h"

namespace {
const QString kSession = QStringLiteral("session");
// The tag repeats the customer under the sidecar's own keys.
constexpr QLatin1StringView kCode = SidecarKeys::code;
constexpr QLatin1StringView kEmail = SidecarKeys::email;
constexpr QLatin1StringView kAccount = SidecarKeys::account;
constexpr QLatin1StringView kLocation = SidecarKeys::locationId;
const QString kDeferred = QStringLiteral("deferred");
const QString kSessionStart = QStringLiteral("sessionStart");
const QString kShot = QStringLiteral("shot");

QString uuidText(const QUuid& id)
{
    // QUuid parses either letter case, with or without braces, so fromMap() reads this form back.
    return id.toString(QUuid::WithoutBraces).toUpper();
}
} // namespace

CaptureTag CaptureTag::forNewShot() const
{
    CaptureTag next = *this;
    next.shot = QUuid::createUuid();
    return next;
}

QVariantMap CaptureTag::toMap() const
{
    QVariantMap map{{kSession, uuidText(session)}, {kCode, code}, {kAccount, account}, {kLocation, location},
        {kDeferred, deferred}};
    if (!email.isEmpty())
        map.insert(kEmail, email);
    if (sessionStart.isValid())
        map.insert(kSessionStart, sessionStart.toUTC());
    if (!shot.isNull())
        map.insert(kShot, uuidText(shot));
    return map;
}

std::optional<CaptureTag> CaptureTag::fromMap(const QVariantMap& map)
{
    CaptureTag tag;
    tag.session = QUuid(map.value(kSession).toString());
    // QUuid is null for text it cannot parse, so a missing, empty or malformed session ends here
    // alike.
    if (tag.session.isNull())
        return std::nullopt;
    tag.code = map.value(kCode).toString();
    tag.email = map.value(kEmail).toString();
    tag.account = map.value(kAccount).toString();
    tag.location = map.value(kLocation).toString();
    tag.deferred = map.value(kDeferred).toBool();
    tag.sessionStart = map.value(kSessionStart).toDateTime();
    tag.shot = QUuid(map.value(kShot).toString());
    return tag;
}
