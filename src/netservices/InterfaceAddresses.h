#pragma once

#include "netservices/LocalNetworkSnapshot.h"

#include <QList>
#include <QString>

/// One entry of the interface-address list, as getifaddrs gives it.
struct InterfaceAddress {
    QString name;
    bool up = false;
    bool running = false;
    bool loopback = false;
    /// AF_INET, AF_INET6 or another family (skipped).
    int family = 0;
    /// Numeric text of the address; empty when it could not be converted.
    QString address;
};

namespace InterfaceAddresses {

/// The system's list (getifaddrs), in its order; empty when the call fails.
QList<InterfaceAddress> read();

/// The interface of the IPv4 default route (/proc/net/route), if any.
std::optional<QString> defaultRouteInterface();

/// The address fields of a snapshot from an interface list: the first
/// address per interface and family of interfaces that are up, running and
/// not loopback; the primary interface is chosen among those with an IPv4
/// address: the default route's, then "en0", then wired or wireless names
/// (en*, eth*, wl*), then "pdp_ip*", then any; within a rule the first in
/// name order.
LocalNetworkSnapshot snapshotFrom(
    const QList<InterfaceAddress>& entries, const std::optional<QString>& defaultRoute = std::nullopt);

} // namespace InterfaceAddresses
