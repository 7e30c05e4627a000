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
    if (session && downloading) {
        pill.indicator = SessionPill::Indicator::spinner;
        pill.tone = SessionPill::Tone::active;
        pill.text = QStringLiteral("Downloading\u2026 (") + QString::number(queued) + QStringLiteral(" queued)");
    } else if (session) {
        pill.indicator = SessionPill::Indicator::pulsingDot;
        pill.tone = SessionPill::Tone::success;
        pill.text = QStringLiteral("Live \u2014 polling every 1s");
        if (queued >= 1)
            pill.detail = QStringLiteral("(") + QString::number(queued) + QStringLiteral(" queued)");
    } else if (pollerRunning || downloaderRunning) {
        pill.indicator = SessionPill::Indicator::spinner;
        pill.tone = SessionPill::Tone::warning;
        pill.text = QStringLiteral("Partial \u2014 poller=") + onOff(pollerRunning) + QStringLiteral(" downloader=")
            + onOff(downloaderRunning);
    } else {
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
    case Kind::connected: break;
    }
    QString headline;
    if (!cameraName.isEmpty())
        headline = cameraName;
    else if (!manufacturer.isEmpty())
        headline = manufacturer + QStringLiteral(" Camera Connected");
    else
        headline = QStringLiteral("Camera Connected");
    QString subtitle = cameraName.isEmpty() ? QStringLiteral("Connected") : cameraName;
    if (pendingInScratch > 0)
        subtitle += QStringLiteral(" \u2022 \u26A0\uFE0F ") + QString::number(pendingInScratch)
            + QStringLiteral(" pending in scratch");
    return {QStringLiteral("camera.fill"), CameraBanner::Tint::green, headline, subtitle};
}

QStringList lostPhotos(const std::vector<PhotoLedger::Lost>& lost, const QString& why)
{
    struct Group {
        QString customer;
        QDateTime first;
        int count = 0;
    };
    std::vector<QString> order;
    std::map<QString, Group> groups;
    for (const PhotoLedger::Lost& shot : lost) {
        // An e-mail session is the customer's address; a code session its code.
        const QString customer = !shot.tag ? QString() : shot.tag->email.isEmpty() ? shot.tag->code : shot.tag->email;
        const QString key = shot.tag ? shot.tag->session.toString() : QString();
        auto [at, added] = groups.try_emplace(key, Group{customer, shot.at, 0});
        if (added)
            order.push_back(key);
        Group& group = at->second;
        ++group.count;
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
        if (group.first.isValid())
            line += (group.customer.isEmpty() ? QStringLiteral(" taken at ") : QStringLiteral(", taken at "))
                + QLocale::c().toString(group.first, QStringLiteral("HH:mm"))
                + (group.customer.isEmpty() ? QString() : QStringLiteral(","));
        line += (group.count == 1 ? QStringLiteral(" was not downloaded: ") : QStringLiteral(" were not downloaded: "))
            + why;
        lines.append(line);
    }
    return lines;
}

} // namespace TetherStatusTexts
