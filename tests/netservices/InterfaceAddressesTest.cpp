/*
 * Checks how a list of interface addresses is reduced to one primary interface with its IPv4 and
 * IPv6 address. Nearly all of it feeds hand-made entries to snapshotFrom(), so the results do not
 * depend on the machine; the last test alone reads the system's list. A table of cases covers the
 * order of preference, and a separate test covers the entries that are filtered out beforehand.
 */
#include "netservices/InterfaceAddresses.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

// The three flags are up, running and not loopback, so these entries pass the filter and a case
// turns on names and addresses alone.
InterfaceAddress v4(const QString& name, const QString& address)
{
    return {name, true, true, false, AF_INET, address};
}
InterfaceAddress v6(const QString& name, const QString& address)
{
    return {name, true, true, false, AF_INET6, address};
}

struct Case {
    const char* what;
    QList<InterfaceAddress> entries;
    std::optional<QString> defaultRoute;
    std::optional<QString> interface;
    std::optional<QString> ipv4;
    std::optional<QString> ipv6;
};

class PrimaryInterface : public ::testing::TestWithParam<Case> { };

TEST_P(PrimaryInterface, IsChosenByTheRules)
{
    const Case& c = GetParam();
    const LocalNetworkSnapshot s = InterfaceAddresses::snapshotFrom(c.entries, c.defaultRoute);
    EXPECT_EQ(s.interface, c.interface);
    EXPECT_EQ(s.ipv4, c.ipv4);
    EXPECT_EQ(s.ipv6, c.ipv6);
}

const QString a1 = QStringLiteral("192.168.1.10"), a2 = QStringLiteral("10.0.0.5"), a3 = QStringLiteral("172.16.0.9");
const QString ll = QStringLiteral("fe80::1%en0");

// A default route wins if its interface has an IPv4 address: wlp2s0 beats en0, but tun0 with IPv6
// alone gives way to eth0. Without one the name decides, and within a rule the name order does, so
// enp3s0 comes before enp5s0 although it is listed second.
INSTANTIATE_TEST_SUITE_P(Table, PrimaryInterface,
    ::testing::Values(Case{"en0 before en1", {v4("en1", a2), v4("en0", a1)}, {}, "en0", a1, {}},
        Case{"en7 before pdp_ip0", {v4("pdp_ip0", a2), v4("en7", a1)}, {}, "en7", a1, {}},
        Case{"pdp_ip0 before utun3", {v4("utun3", a2), v4("pdp_ip0", a1)}, {}, "pdp_ip0", a1, {}},
        Case{"any as the last rule", {v4("utun3", a2)}, {}, "utun3", a2, {}},
        Case{"default route first", {v4("en0", a1), v4("wlp2s0", a2)}, "wlp2s0", "wlp2s0", a2, {}},
        Case{"default route without IPv4 is passed over", {v4("eth0", a1), v6("tun0", ll)}, "tun0", "eth0", a1, {}},
        Case{"wired and wireless names before others", {v4("docker0", a3), v4("wlan0", a2)}, {}, "wlan0", a2, {}},
        Case{"first in name order within a rule", {v4("enp5s0", a2), v4("enp3s0", a1)}, {}, "enp3s0", a1, {}},
        Case{"link-local IPv6 of the primary kept", {v6("en0", ll), v4("en0", a1)}, {}, "en0", a1, ll},
        Case{"first address of a family wins", {v4("en0", a1), v4("en0", a2), v6("en0", ll), v6("en0", "2001:db8::1")},
            {}, "en0", a1, ll},
        Case{"IPv6 alone never primary", {v6("en0", ll)}, {}, {}, {}, {}}, Case{"nothing at all", {}, {}, {}, {}, {}}),
    [](const auto& info) {
        // GoogleTest accepts letters, digits and underscores in a test name, so "en0 before en1"
        // becomes "en0_before_en1". Two descriptions that differ only in punctuation would
        // collide.
        std::string name = info.param.what;
        // The cast below matters because isalnum is undefined for negative char values.
        for (char& ch : name)
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(InterfaceAddresses, LeavesOutLoopbackDownNotRunningAndOtherFamilies)
{
    // Each of the first five entries breaks one condition: loopback, not running, not up, a family
    // other than IP, and an empty address. The sixth passes and shows that the filter does not
    // drop everything.
    QList<InterfaceAddress> entries{
        {"lo", true, true, true, AF_INET, "127.0.0.1"},
        {"eth1", true, false, false, AF_INET, "10.1.1.1"},
        {"eth2", false, true, false, AF_INET, "10.1.1.2"},
        {"eth3", true, true, false, AF_PACKET, ""},
        {"eth4", true, true, false, AF_INET, ""}, // numeric conversion failed
        v6("wlan0", ll),
    };
    const LocalNetworkSnapshot s = InterfaceAddresses::snapshotFrom(entries);
    EXPECT_TRUE(s.allIPv4.isEmpty());
    EXPECT_EQ(s.allIPv6, (QMap<QString, QString>{{"wlan0", ll}}));
    // The address of wlan0 is collected, but IPv6 alone does not make an interface primary.
    EXPECT_FALSE(s.interface);
}

TEST(InterfaceAddresses, TheSystemListHasLoopbackAsNumericText)
{
    bool sawLoopback = false;
    // One match is enough, since |= keeps an earlier true. The test needs a machine whose loopback
    // interface has 127.0.0.1.
    for (const InterfaceAddress& entry : InterfaceAddresses::read())
        sawLoopback |= entry.loopback && entry.family == AF_INET && entry.address == QLatin1String("127.0.0.1");
    EXPECT_TRUE(sawLoopback);
}

} // namespace
