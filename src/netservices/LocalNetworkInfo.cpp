/*
 * Keeps the current network snapshot and signals its changes. The kind of network comes from Qt's
 * network information, or from the interface list when Qt has no backend for it; addresses and
 * Wi-Fi details come from m_sources. A new path enters through applyPath, which stores it and
 * calls refresh; refresh rebuilds the rest around the stored kind and flags. Both hand their
 * result to publish.
 */
#include "netservices/LocalNetworkInfo.h"

#include <QNetworkInformation>

// The order decides when several are in use: a computer on both wlan0 and eth0 counts as wifi. A
// satisfied path of no known type, such as tun0 alone, is other.
PrimaryNetworkKind NetworkPath::kind() const
{
    if (!satisfied)
        return PrimaryNetworkKind::unavailable;
    if (usesWifi)
        return PrimaryNetworkKind::wifi;
    if (usesCellular)
        return PrimaryNetworkKind::cellular;
    if (usesWiredEthernet)
        return PrimaryNetworkKind::wiredEthernet;
    return hasNonLoopbackInterface ? PrimaryNetworkKind::other : PrimaryNetworkKind::unavailable;
}

NetworkPath NetworkPath::fromInterfaces(const QList<InterfaceAddress>& interfaces)
{
    NetworkPath path;
    for (const InterfaceAddress& entry : interfaces) {
        if (!entry.up || !entry.running || entry.loopback)
            continue;
        // Set before the address test: an interface that is up but has no address exists, yet does
        // not make the path satisfied.
        path.hasNonLoopbackInterface = true;
        if (entry.address.isEmpty())
            continue;
        path.satisfied = true;
        // Or-ed in, so a later interface cannot clear what an earlier one set. No name sets
        // usesCellular here; a pdp_ip0 alone therefore gives other.
        path.usesWifi |= entry.name.startsWith(QLatin1String("wl"));
        path.usesWiredEthernet
            |= entry.name.startsWith(QLatin1String("en")) || entry.name.startsWith(QLatin1String("eth"));
    }
    return path;
}

LocalNetworkInfo::LocalNetworkInfo(Sources sources, QObject* parent)
    : QObject(parent)
    , m_sources(std::move(sources))
{
}

LocalNetworkInfo& LocalNetworkInfo::shared()
{
    // Built once, on first use, and never deleted, so it stays usable until the process ends. The
    // constructor does not follow the system, so that is done here.
    static LocalNetworkInfo* instance = [] {
        auto* info = new LocalNetworkInfo(Sources{});
        info->followSystemPath();
        return info;
    }();
    return *instance;
}

void LocalNetworkInfo::followSystemPath()
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        // From now on refresh() works out the kind itself. No signals are connected and no
        // snapshot is made here; the next refresh() fills it.
        m_pathFromInterfaces = true;
        return;
    }
    auto* info = QNetworkInformation::instance();
    auto update = [this] {
        if (const auto path = systemPath(m_sources.interfaces()))
            applyPath(*path);
    };
    connect(info, &QNetworkInformation::reachabilityChanged, this, update);
    connect(info, &QNetworkInformation::transportMediumChanged, this, update);
    connect(info, &QNetworkInformation::isMeteredChanged, this, update);
    // The signals tell only of changes, so the present state is taken once by hand.
    update();
}

std::optional<NetworkPath> LocalNetworkInfo::systemPath(const QList<InterfaceAddress>& interfaces)
{
    const auto* info = QNetworkInformation::instance();
    if (!info)
        return std::nullopt;
    NetworkPath path;
    const auto reach = info->reachability();
    // Local and Site count as well: a network without internet access is still a network. Unknown
    // and Disconnected do not.
    path.satisfied = reach == QNetworkInformation::Reachability::Online
        || reach == QNetworkInformation::Reachability::Site || reach == QNetworkInformation::Reachability::Local;
    const auto medium = info->transportMedium();
    path.usesWifi = medium == QNetworkInformation::TransportMedium::WiFi;
    path.usesCellular = medium == QNetworkInformation::TransportMedium::Cellular;
    path.usesWiredEthernet = medium == QNetworkInformation::TransportMedium::Ethernet;
    path.isExpensive = info->isMetered();
    // Lets kind() tell other from unavailable when the medium is none of the three above.
    for (const InterfaceAddress& entry : interfaces)
        path.hasNonLoopbackInterface |= entry.up && entry.running && !entry.loopback;
    return path;
}

void LocalNetworkInfo::applyPath(const NetworkPath& path)
{
    LocalNetworkSnapshot s = m_snapshot;
    s.primaryKind = path.kind();
    s.isExpensive = path.isExpensive;
    s.isConstrained = path.isConstrained;
    // Must come before refresh(), which takes the kind and flags from m_snapshot. Listeners thus
    // get two signals: first the new kind with the old addresses, then the full result.
    publish(std::move(s));
    refresh();
}

LocalNetworkSnapshot LocalNetworkInfo::refresh()
{
    requestWiFiAccess();
    const QList<InterfaceAddress> interfaces = m_sources.interfaces();
    if (m_pathFromInterfaces) {
        const NetworkPath path = NetworkPath::fromInterfaces(interfaces);
        // Only the kind is replaced; the flags stay as they were.
        m_snapshot.primaryKind = path.kind();
    }
    LocalNetworkSnapshot s = InterfaceAddresses::snapshotFrom(interfaces, m_sources.defaultRoute());
    const WifiDetails wifi = m_sources.wifi();
    s.ssid = wifi.ssid;
    s.bssid = wifi.bssid;
    // snapshotFrom fills in addresses only, so the path's fields are carried over from the stored
    // snapshot.
    s.primaryKind = m_snapshot.primaryKind;
    s.isExpensive = m_snapshot.isExpensive;
    s.isConstrained = m_snapshot.isConstrained;
    if (s.primaryKind == PrimaryNetworkKind::unavailable) {
        const auto kind = s.primaryKind;
        const bool expensive = s.isExpensive, constrained = s.isConstrained;
        s = LocalNetworkSnapshot{};
        s.primaryKind = kind;
        s.isExpensive = expensive;
        s.isConstrained = constrained;
    }
    publish(s);
    return s;
}

// The answer is fixed and the system is not asked. The signal goes out on every call, so on every
// refresh too.
LocationAuthorization LocalNetworkInfo::requestWiFiAccess()
{
    m_locationAuth = LocationAuthorization::authorizedAlways;
    emit locationAuthChanged(m_locationAuth);
    return m_locationAuth;
}

void LocalNetworkInfo::publish(LocalNetworkSnapshot snapshot)
{
    // Stored before the signal, so a slot that reads this object sees the same data. Equal
    // snapshots are signalled too; a slot that calls refresh() directly from here would recurse
    // without end.
    m_snapshot = std::move(snapshot);
    emit snapshotChanged(m_snapshot);
}
