#pragma once

#include <QMap>
#include <QString>

#include <optional>

/// Which kind of link carries the machine's traffic.
enum class PrimaryNetworkKind {
    unavailable = 1,
    wifi,
    cellular,
    wiredEthernet,
    other,
};

QString toRaw(PrimaryNetworkKind kind);
/// Exact match of "wifi", "cellular", "wiredEthernet", "other" or "unavailable".
std::optional<PrimaryNetworkKind> primaryNetworkKindFromRaw(const QString& raw);

/// What is known about the machine's own place on the network.
struct LocalNetworkSnapshot {
    std::optional<QString> ssid;
    std::optional<QString> bssid;
    /// The primary interface, such as "enp3s0" or "wlan0".
    std::optional<QString> interface;
    std::optional<QString> ipv4;
    std::optional<QString> ipv6;
    /// The first IPv4 address of each active interface.
    QMap<QString, QString> allIPv4;
    /// The first IPv6 address of each active interface, link-local ones included.
    QMap<QString, QString> allIPv6;
    PrimaryNetworkKind primaryKind = PrimaryNetworkKind::unavailable;
    bool isExpensive = false;
    bool isConstrained = false;

    bool operator==(const LocalNetworkSnapshot&) const = default;
};

/// The location authorisation the Wi-Fi name needs elsewhere; Linux asks for
/// none, so it is always `authorizedAlways` here.
enum class LocationAuthorization {
    notDetermined = 0,
    restricted = 1,
    denied = 2,
    authorizedAlways = 3,
    authorizedWhenInUse = 4,
};

/// "not determined", "restricted", "denied", "always", "when in use"; "unknown" for any other value.
QString debugLabel(LocationAuthorization status);
