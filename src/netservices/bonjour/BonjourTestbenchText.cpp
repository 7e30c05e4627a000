/*
 * Turns network, advertiser and browse data into display text or display categories, and typed
 * text into a list of service types. The functions keep no state and can be called in any order.
 * Wording passes through `tr`, while service types, dashes and separators are fixed.
 */
#include "netservices/bonjour/BonjourTestbenchText.h"

#include "foundation/Blanks.h"

#include <QCoreApplication>

#include <algorithm>

namespace BonjourTestbenchText {

namespace {

// These are free functions without a class to supply a translation context, so the context is
// named here.
QString tr(const char* text)
{
    return QCoreApplication::translate("BonjourTestbench", text);
}

const QString emDash = QStringLiteral("\u2014");

} // namespace

QString defaultAdvertiseType()
{
    return QStringLiteral("_vrax-cam._tcp");
}

QString defaultListenTypes()
{
    return QStringLiteral("_vrax-cam._tcp\n_ssh._tcp");
}

QStringList parseTypes(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Trimming precedes both tests, so an indented "#" line is dropped as well. From "#x", an
        // empty line and "_ssh._tcp" only the last remains; order and duplicates are kept.
        const QString piece = trimBlanks(line);
        if (!piece.isEmpty() && !piece.startsWith(QLatin1Char('#')))
            out.append(piece);
    }
    return out;
}

QString netKindLabel(const LocalNetworkSnapshot& snapshot)
{
    QString base;
    switch (snapshot.primaryKind) {
    case PrimaryNetworkKind::wifi: base = tr("Wi-Fi"); break;
    case PrimaryNetworkKind::cellular: base = tr("Cellular"); break;
    case PrimaryNetworkKind::wiredEthernet: base = tr("Ethernet"); break;
    case PrimaryNetworkKind::other: base = tr("Other"); break;
    case PrimaryNetworkKind::unavailable: base = tr("Unavailable"); break;
    }
    QStringList flags;
    if (snapshot.isExpensive)
        flags << tr("expensive");
    if (snapshot.isConstrained)
        flags << tr("low data");
    // Wi-Fi with both flags set reads "Wi-Fi (expensive, low data)"; without flags no brackets
    // appear.
    if (!flags.isEmpty())
        base += QStringLiteral(" (") + flags.join(QStringLiteral(", ")) + QLatin1Char(')');
    return base;
}

QString ipv4Value(const LocalNetworkSnapshot& snapshot)
{
    // Each part falls back by itself: an address without an interface still shows, followed by a
    // dash in brackets.
    return snapshot.ipv4.value_or(emDash) + QStringLiteral("  (") + snapshot.interface.value_or(emDash)
        + QLatin1Char(')');
}

PermissionArea permissionArea(LocationAuthorization status)
{
    if (status == LocationAuthorization::notDetermined)
        return PermissionArea::allowButton;
    if (status == LocationAuthorization::denied || status == LocationAuthorization::restricted)
        return PermissionArea::denialText;
    return PermissionArea::nothing;
}

AdvertiserStatus advertiserStatus(
    const BonjourAdvertiser::State& state, const std::optional<QString>& activeType, const QString& advertiseType)
{
    using Kind = BonjourAdvertiser::State::Kind;
    switch (state.kind) {
    case Kind::stopped: return {tr("Stopped"), AdvertiserStatus::Tone::secondary, false};
    case Kind::starting: return {tr("Starting\u2026"), AdvertiserStatus::Tone::secondary, false};
    case Kind::ready:
        // The active type wins; `advertiseType` stands in only when none is set.
        return {tr("Advertising as ") + activeType.value_or(advertiseType), AdvertiserStatus::Tone::success, false};
    case Kind::failed:
        // The message itself is searched, not the finished line, so the translated prefix has no
        // influence on the flag.
        return {tr("Failed: ") + state.message, AdvertiserStatus::Tone::failure,
            state.message.contains(QStringLiteral("defunct"), Qt::CaseInsensitive)};
    }
    return {};
}

QString ipsText(const QStringList& ips)
{
    // An empty list does not tell a running resolution from one that gave no address; both read as
    // resolving.
    return ips.isEmpty() ? tr("resolving\u2026") : ips.join(QStringLiteral(", "));
}

QString portText(int port)
{
    // The same limit as in `startProbe`, so a dash marks an entry that is not knocked on.
    return port < 1 ? emDash : QString::number(port);
}

QString txtText(const QMap<QString, QString>& txt)
{
    // The map's key order is not enough: key "a" precedes "a-b", yet "a-b=1" sorts before "a=1"
    // because "-" is below "=".
    QStringList pairs;
    for (auto it = txt.cbegin(); it != txt.cend(); ++it)
        pairs << it.key() + QLatin1Char('=') + it.value();
    // Plain code-unit order of the whole "key=value" text, as written.
    std::sort(pairs.begin(), pairs.end());
    return pairs.join(QStringLiteral(", "));
}

QString livenessHelp(BonjourMultiBrowserController::Entry::Liveness liveness)
{
    using Liveness = BonjourMultiBrowserController::Entry::Liveness;
    switch (liveness) {
    case Liveness::unknown: return tr("Not yet probed");
    case Liveness::probing: return tr("TCP probe in flight\u2026");
    case Liveness::alive: return tr("TCP port responded \u2014 host is alive");
    case Liveness::dead: return tr("TCP probe failed \u2014 host may be down or cached stale");
    }
    return {};
}

bool isErrorStatus(const QString& status)
{
    // Matches the "error: " prefix that `BonjourMultiBrowserController` writes untranslated;
    // translating or rewording it there would break this test.
    return status.startsWith(QStringLiteral("error"));
}

} // namespace BonjourTestbenchText
