/*
 * Turns the state of the tethered capture into the texts, symbols and tones shown to the operator.
 * The functions keep no state and touch no widget: each result follows from the arguments alone.
 * The pill, the banner and the shooting block pick the first case that fits, so the order of their
 * tests is their priority. Lost shots are first grouped, then written out as one sentence per
 * group.
 */
#include "camera/TetherStatusTexts.h"

#include <QLocale>

#include <map>
#include <vector>

namespace TetherStatusTexts {

namespace {

QString onOff(bool on)
{
    return on ? QStringLiteral("ON") : QStringLiteral("OFF");
}

} // namespace

SessionPill sessionPill(bool pollerRunning, bool downloaderRunning, bool downloading, int queued)
{
    const bool session = pollerRunning && downloaderRunning;
    SessionPill pill;
    // A download under way counts only while both loops run: with the downloader stopped,
    // `downloading` is passed over and the partial text shows instead.
    if (session && downloading) {
        pill.indicator = SessionPill::Indicator::spinner;
        pill.tone = SessionPill::Tone::active;
        pill.text = QStringLiteral("Downloading\u2026 (") + QString::number(queued) + QStringLiteral(" queued)");
    } else if (session) {
        pill.indicator = SessionPill::Indicator::pulsingDot;
        pill.tone = SessionPill::Tone::success;
        // The interval is part of the fixed text; nothing here reads it from the loop.
        pill.text = QStringLiteral("Live \u2014 polling every 1s");
        // `detail` stays unset for an empty queue, so no "(0 queued)" appears beside the live
        // text.
        if (queued >= 1)
            pill.detail = QStringLiteral("(") + QString::number(queued) + QStringLiteral(" queued)");
    } else if (pollerRunning || downloaderRunning) {
        pill.indicator = SessionPill::Indicator::spinner;
        pill.tone = SessionPill::Tone::warning;
        pill.text = QStringLiteral("Partial \u2014 poller=") + onOff(pollerRunning) + QStringLiteral(" downloader=")
            + onOff(downloaderRunning);
    } else {
        // Indicator and tone keep their defaults, the paused symbol and the secondary tone, which
        // is why only this case names a symbol.
        pill.symbol = QStringLiteral("pause.circle.fill");
        pill.text = QStringLiteral("Idle \u2014 click Start Session");
    }
    return pill;
}

CameraBanner cameraBanner(
    const PTPConnectionState& state, const QString& cameraName, const QString& manufacturer, int pendingInScratch)
{
    using Kind = PTPConnectionState::Kind;
    switch (state.kind()) {
    case Kind::disconnected:
        return {QStringLiteral("camera.badge.ellipsis"), CameraBanner::Tint::tertiary,
            QStringLiteral("USB Camera Not Connected"), QStringLiteral("Waiting for camera")};
    case Kind::searching:
        return {QStringLiteral("magnifyingglass"), CameraBanner::Tint::blue,
            QStringLiteral("Searching for known USB cameras\u2026"), QStringLiteral("Plug in a supported USB camera")};
    case Kind::connecting:
        return {QString(), CameraBanner::Tint::tertiary, QStringLiteral("Connecting\u2026"),
            QStringLiteral("Opening PTP session\u2026")};
    case Kind::error:
        return {QStringLiteral("exclamationmark.triangle.fill"), CameraBanner::Tint::red,
            QStringLiteral("Camera Error"), state.message()};
    // Leaves the switch because the connected texts depend on the names and the scratch count
    // below.
    case Kind::connected: break;
    }
    QString headline;
    if (!cameraName.isEmpty())
        headline = cameraName;
    else if (!manufacturer.isEmpty())
        headline = manufacturer + QStringLiteral(" Camera Connected");
    else
        headline = QStringLiteral("Camera Connected");
    // A known camera name fills both lines. With only a manufacturer, say "Acme", the banner reads
    // "Acme Camera Connected" over "Connected".
    QString subtitle = cameraName.isEmpty() ? QStringLiteral("Connected") : cameraName;
    if (pendingInScratch > 0)
        subtitle += QStringLiteral(" \u2022 \u26A0\uFE0F ") + QString::number(pendingInScratch)
            + QStringLiteral(" pending in scratch");
    return {QStringLiteral("camera.fill"), CameraBanner::Tint::green, headline, subtitle};
}

namespace {

/// Why shots were lost: what kept them on the camera, when something did, else `otherwise`.
QString lostBecause(const std::optional<PhotoLedger::Failure>& heldFor, bool several, const QString& otherwise)
{
    // A shot that waited on the camera was lost there for what kept it there, not for the cable.
    if (!heldFor)
        return otherwise;
    // For several shots and a full disk the pieces join to "the computer's disk was full, so they
    // waited on the camera, and the camera no longer had them when it came back".
    const QString they = several ? QStringLiteral("they") : QStringLiteral("it");
    const QString them = several ? QStringLiteral("them") : QStringLiteral("it");
    const QString gone = QStringLiteral(" waited on the camera, and the camera no longer had ") + them
        + QStringLiteral(" when it came back");
    switch (*heldFor) {
    case PhotoLedger::Failure::noSpace: return QStringLiteral("the computer's disk was full, so ") + they + gone;
    case PhotoLedger::Failure::save:
        return QStringLiteral("the computer could not save ") + them + QStringLiteral(", so ") + they + gone;
    // A failed transfer has its own sentence after the switch, since there the computer was not
    // what held the shot back.
    case PhotoLedger::Failure::transfer: break;
    }
    return QStringLiteral("the camera did not hand ") + them + QStringLiteral(" over, and no longer had ") + them
        + QStringLiteral(" when it came back");
}

} // namespace

QStringList lostPhotos(const std::vector<PhotoLedger::Lost>& lost, const QString& why)
{
    struct Group {
        QString customer;
        QDateTime first;
        std::optional<PhotoLedger::Failure> heldFor;
        int count = 0;
    };
    // The map sorts by key, so the keys are also listed in order of first appearance; the lines
    // follow that order.
    std::vector<QString> order;
    std::map<QString, Group> groups;
    for (const PhotoLedger::Lost& shot : lost) {
        // An e-mail session is the customer's address; a code session its code.
        const QString customer = !shot.tag ? QString() : shot.tag->email.isEmpty() ? shot.tag->code : shot.tag->email;
        // Session and cause together make the group: one session with shots lost to a full disk
        // and to a failed save gives two lines. Untagged shots have an empty session part and
        // share a group per cause.
        const QString key = (shot.tag ? shot.tag->session.toString() : QString()) + QLatin1Char('/')
            + (shot.heldFor ? QString::number(int(*shot.heldFor)) : QString());
        // Inserts only for a new key, with a count of 0, so the increment below serves the first
        // shot and later ones alike. The customer shown is that of the group's first shot.
        auto [at, added] = groups.try_emplace(key, Group{customer, shot.at, shot.heldFor, 0});
        if (added)
            order.push_back(key);
        Group& group = at->second;
        ++group.count;
        // Keeps the earliest valid time whatever the order of the shots: 14:05, an invalid time,
        // then 14:02 gives 14:02. A group without a valid time gets no "taken at".
        if (shot.at.isValid() && (!group.first.isValid() || shot.at < group.first))
            group.first = shot.at;
    }
    QStringList lines;
    for (const QString& key : order) {
        const Group& group = groups.at(key);
        QString line
            = group.count == 1 ? QStringLiteral("1 photo") : QString::number(group.count) + QStringLiteral(" photos");
        if (!group.customer.isEmpty())
            line += QStringLiteral(" of ") + group.customer;
        // The commas enclose the time only after a customer: "2 photos of CUST-A, taken at 14:02,
        // were not downloaded", but "1 photo taken at 14:02 was not downloaded".
        if (group.first.isValid())
            line += (group.customer.isEmpty() ? QStringLiteral(" taken at ") : QStringLiteral(", taken at "))
                + QLocale::c().toString(group.first, QStringLiteral("HH:mm"))
                + (group.customer.isEmpty() ? QString() : QStringLiteral(","));
        line += (group.count == 1 ? QStringLiteral(" was not downloaded: ") : QStringLiteral(" were not downloaded: "))
            + lostBecause(group.heldFor, group.count > 1, why);
        lines.append(line);
    }
    return lines;
}

// The connection is judged before the hold, so held photos are mentioned only while the camera is
// connected.
std::optional<QString> shootingBlocked(
    const PTPConnectionState& state, bool cameraWentAway, const PhotoLedger::HostHold& hold)
{
    using Kind = PTPConnectionState::Kind;
    switch (state.kind()) {
    case Kind::connected: break;
    case Kind::connecting: return QStringLiteral("Connecting to the camera\u2026");
    // `simplified` folds line breaks and runs of spaces, so a message of several lines still fits
    // a one-line notice.
    case Kind::error: return QStringLiteral("Camera error: ") + state.message().simplified();
    case Kind::disconnected:
    case Kind::searching:
        return cameraWentAway ? QStringLiteral("The camera was disconnected") : QStringLiteral("No camera connected");
    }
    // Where the photos are, and why: a further shot would exist only in the camera's memory.
    const QString kept = hold.count() == 1 ? QStringLiteral("the photo is kept on the camera")
                                           : QStringLiteral("%1 photos are kept on the camera").arg(hold.count());
    // A full disk is named before other save failures when both are present. The number in `kept`
    // is the hold's count in either case: a count of 3 with `noRoom` at 1 reads "3 photos are kept
    // on the camera".
    if (hold.noRoom > 0)
        return QStringLiteral("The computer's disk is full: ") + kept;
    if (hold.unsaved > 0)
        return QStringLiteral("The computer cannot save photos (") + hold.failure + QStringLiteral("): ") + kept;
    return std::nullopt;
}

} // namespace TetherStatusTexts
