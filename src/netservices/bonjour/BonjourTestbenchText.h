#pragma once

#include "netservices/LocalNetworkSnapshot.h"
#include "netservices/bonjour/BonjourAdvertiser.h"
#include "netservices/bonjour/BonjourMultiBrowserController.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

/// What the Bonjour testbench page writes, kept apart from its widgets.
namespace BonjourTestbenchText {

// The page's stored settings.
inline constexpr char kAdvertiseTypeKey[] = "bonjour.testbench.advertiseType";
inline constexpr char kListenTypesKey[] = "bonjour.testbench.listenTypes";
inline constexpr char kShowLegendKey[] = "bonjour.testbench.showLegend";
QString defaultAdvertiseType();
/// "_vrax-cam._tcp" and "_ssh._tcp" on two lines, no line feed at the end.
QString defaultListenTypes();

/// The type lines of the editor: split at line feeds, trimmed of blanks and
/// tabs, blank lines and lines starting "#" dropped; order and duplicates kept.
QStringList parseTypes(const QString& text);

/// "Wi-Fi", "Cellular (expensive)", "Ethernet (low data)", "Wi-Fi (expensive, low data)".
QString netKindLabel(const LocalNetworkSnapshot& snapshot);
/// "10.0.0.4  (eth0)", with "—" for what is unknown.
QString ipv4Value(const LocalNetworkSnapshot& snapshot);

enum class PermissionArea {
    allowButton = 1,
    denialText,
    nothing,
};
PermissionArea permissionArea(LocationAuthorization status);

/// The advertiser's status line and whether it reads as a failure.
struct AdvertiserStatus {
    enum class Tone {
        secondary = 1,
        success,
        failure,
    };
    QString text;
    Tone tone = Tone::secondary;
    /// The "torn down" hint under a failure whose text says "defunct".
    bool showsDefunctHint = false;
};
AdvertiserStatus advertiserStatus(
    const BonjourAdvertiser::State& state, const std::optional<QString>& activeType, const QString& advertiseType);

/// "resolving…" while there are none, else the addresses joined with ", ".
QString ipsText(const QStringList& ips);
/// "—" for a port below 1.
QString portText(int port);
/// "key=value" pairs sorted as whole texts, joined with ", ".
QString txtText(const QMap<QString, QString>& txt);
QString livenessHelp(BonjourMultiBrowserController::Entry::Liveness liveness);
/// A per-type status that starts with "error" (as written) is shown in red.
bool isErrorStatus(const QString& status);

} // namespace BonjourTestbenchText
