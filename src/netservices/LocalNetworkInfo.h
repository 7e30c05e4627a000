#pragma once

#include "netservices/InterfaceAddresses.h"
#include "netservices/LocalNetworkSnapshot.h"
#include "netservices/NetworkManagerWifi.h"

#include <QObject>

#include <functional>

/// The facts of the current network path that decide the primary kind.
struct NetworkPath {
    bool satisfied = false;
    bool usesWifi = false;
    bool usesCellular = false;
    bool usesWiredEthernet = false;
    /// Some available interface is not loopback.
    bool hasNonLoopbackInterface = false;
    bool isExpensive = false;
    bool isConstrained = false;

    /// The first matching of: not satisfied, Wi-Fi, cellular, wired, only loopback, other.
    PrimaryNetworkKind kind() const;

    /// Where no path monitor runs (no NetworkManager): judged from the
    /// interfaces themselves, Wi-Fi by "wl*" names, wired by "en*" and "eth*".
    static NetworkPath fromInterfaces(const QList<InterfaceAddress>& interfaces);
};

/// The machine's own place on the network: addresses from getifaddrs, the
/// path from QNetworkInformation, the Wi-Fi network from NetworkManager.
/// Lives on the GUI thread; every change of `snapshot` is signalled.
class LocalNetworkInfo final : public QObject {
    Q_OBJECT
public:
    /// Where the readings come from; the system's unless replaced (tests inject their own).
    struct Sources {
        std::function<QList<InterfaceAddress>()> interfaces = &InterfaceAddresses::read;
        std::function<std::optional<QString>()> defaultRoute = &InterfaceAddresses::defaultRouteInterface;
        std::function<WifiDetails()> wifi = &NetworkManagerWifi::read;
    };

    explicit LocalNetworkInfo(Sources sources, QObject* parent = nullptr);
    /// The process's instance on the system sources, following QNetworkInformation.
    static LocalNetworkInfo& shared();

    const LocalNetworkSnapshot& snapshot() const { return m_snapshot; }
    LocationAuthorization locationAuth() const { return m_locationAuth; }

    /// Re-reads addresses and Wi-Fi details, publishes and returns the snapshot.
    LocalNetworkSnapshot refresh();
    /// Linux asks no location permission: answers at once.
    LocationAuthorization requestWiFiAccess();

    /// A path change: publishes the new kind and flags, then refreshes.
    void applyPath(const NetworkPath& path);

    /// The path as QNetworkInformation sees it; none without a backend.
    static std::optional<NetworkPath> systemPath(const QList<InterfaceAddress>& interfaces);

signals:
    void snapshotChanged(const LocalNetworkSnapshot& snapshot);
    void locationAuthChanged(LocationAuthorization status);

private:
    void followSystemPath();
    void publish(LocalNetworkSnapshot snapshot);

    Sources m_sources;
    /// No path monitor: every refresh judges the path from the interfaces.
    bool m_pathFromInterfaces = false;
    LocalNetworkSnapshot m_snapshot;
    LocationAuthorization m_locationAuth = LocationAuthorization::authorizedAlways;
};
