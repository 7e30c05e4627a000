/*
 * Turns the system's interface list and routing table into the address part of a snapshot. read()
 * keeps entries that are down or have no usable address, since filtering is left to snapshotFrom.
 * That function asks the system nothing: its result depends only on the list and route it is
 * given.
 */
#include "netservices/InterfaceAddresses.h"

#include <QFile>

#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <sys/socket.h>

#include <array>

QList<InterfaceAddress> InterfaceAddresses::read()
{
    QList<InterfaceAddress> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return out;
    // An interface has one entry per address, so the same name can come up several times.
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        InterfaceAddress item;
        item.name = QString::fromLocal8Bit(entry->ifa_name);
        item.up = entry->ifa_flags & IFF_UP;
        item.running = entry->ifa_flags & IFF_RUNNING;
        item.loopback = entry->ifa_flags & IFF_LOOPBACK;
        // An interface may have no address; its entry is still listed, with family 0 and empty
        // text.
        if (entry->ifa_addr) {
            item.family = entry->ifa_addr->sa_family;
            // getnameinfo needs the size that belongs to the family; 0 marks families that are not
            // converted.
            const socklen_t length = item.family == AF_INET ? sizeof(sockaddr_in)
                : item.family == AF_INET6                   ? sizeof(sockaddr_in6)
                                                            : 0;
            std::array<char, NI_MAXHOST> host{};
            // NI_NUMERICHOST gives the digits without a name lookup, which could block.
            if (length > 0
                && getnameinfo(entry->ifa_addr, length, host.data(), host.size(), nullptr, 0, NI_NUMERICHOST) == 0)
                item.address = QString::fromLatin1(host.data());
        }
        out.append(item);
    }
    // Names and addresses have been copied into QStrings by now, so the list can go.
    freeifaddrs(list);
    return out;
}

std::optional<QString> InterfaceAddresses::defaultRouteInterface()
{
    QFile routes(QStringLiteral("/proc/net/route"));
    if (!routes.open(QIODevice::ReadOnly | QIODevice::Text))
        return std::nullopt;
    routes.readLine(); // header
    while (!routes.atEnd()) {
        // simplified() turns tabs and the line end into single spaces, so the fields split evenly:
        // 0 is the interface, 1 the destination, 7 the mask. The first matching row wins.
        const QList<QByteArray> fields = routes.readLine().simplified().split(' ');
        // Destination 0.0.0.0 with mask 0.0.0.0 is the default route.
        if (fields.size() > 7 && fields[1] == "00000000" && fields[7] == "00000000")
            return QString::fromLatin1(fields[0]);
    }
    return std::nullopt;
}

LocalNetworkSnapshot InterfaceAddresses::snapshotFrom(
    const QList<InterfaceAddress>& entries, const std::optional<QString>& defaultRoute)
{
    LocalNetworkSnapshot s;
    for (const InterfaceAddress& entry : entries) {
        if (!entry.up || !entry.running || entry.loopback)
            continue;
        if ((entry.family != AF_INET && entry.family != AF_INET6) || entry.address.isEmpty())
            continue;
        auto& map = entry.family == AF_INET ? s.allIPv4 : s.allIPv6;
        if (!map.contains(entry.name))
            map.insert(entry.name, entry.address);
    }

    // QMap keeps names in order, so every rule picks deterministically.
    auto firstWith = [&](auto&& matches) -> std::optional<QString> {
        for (auto it = s.allIPv4.cbegin(); it != s.allIPv4.cend(); ++it) {
            if (matches(it.key()))
                return it.key();
        }
        return std::nullopt;
    };
    // Each rule runs only if those before it found nothing. With docker0, eth0 and wlan0 and no
    // default route, eth0 is chosen: docker0 fits no prefix and eth0 sorts before wlan0. A default
    // route through an interface without an IPv4 address is passed over.
    std::optional<QString> chosen;
    if (defaultRoute && s.allIPv4.contains(*defaultRoute))
        chosen = defaultRoute;
    if (!chosen && s.allIPv4.contains(QStringLiteral("en0")))
        chosen = QStringLiteral("en0");
    if (!chosen) {
        chosen = firstWith([](const QString& name) {
            return name.startsWith(QLatin1String("en")) || name.startsWith(QLatin1String("eth"))
                || name.startsWith(QLatin1String("wl"));
        });
    }
    if (!chosen)
        chosen = firstWith([](const QString& name) { return name.startsWith(QLatin1String("pdp_ip")); });
    if (!chosen)
        chosen = firstWith([](const QString&) { return true; });
    // With no choice the primary fields keep their defaults, though allIPv6 may hold entries.
    if (chosen) {
        s.interface = chosen;
        s.ipv4 = s.allIPv4.value(*chosen);
        if (s.allIPv6.contains(*chosen))
            s.ipv6 = s.allIPv6.value(*chosen);
    }
    return s;
}
