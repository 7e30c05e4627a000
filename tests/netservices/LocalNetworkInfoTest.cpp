#include "netservices/LocalNetworkInfo.h"

#include <QNetworkInformation>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

LocalNetworkInfo::Sources injected(QList<InterfaceAddress> interfaces, WifiDetails wifi = {})
{
    LocalNetworkInfo::Sources sources;
    sources.interfaces = [interfaces] { return interfaces; };
    sources.defaultRoute = [] { return std::optional<QString>(); };
    sources.wifi = [wifi] { return wifi; };
    return sources;
}

const QList<InterfaceAddress> wlan{
    {"wlan0", true, true, false, AF_INET, "192.168.1.20"}, {"wlan0", true, true, false, AF_INET6, "fe80::2"}};
const WifiDetails joined{QStringLiteral("Studio"), QStringLiteral("AA:BB:CC:00:11:22")};

TEST(NetworkPath, KindFollowsTheRulesInOrder)
{
    struct Row {
        NetworkPath path;
        PrimaryNetworkKind kind;
    };
    const Row rows[]{
        {{.satisfied = false, .usesWifi = true, .hasNonLoopbackInterface = true}, PrimaryNetworkKind::unavailable},
        {{.satisfied = true, .usesWifi = true, .usesWiredEthernet = true}, PrimaryNetworkKind::wifi},
        {{.satisfied = true, .usesCellular = true, .usesWiredEthernet = true}, PrimaryNetworkKind::cellular},
        {{.satisfied = true, .usesWiredEthernet = true}, PrimaryNetworkKind::wiredEthernet},
        {{.satisfied = true, .hasNonLoopbackInterface = false}, PrimaryNetworkKind::unavailable},
        {{.satisfied = true, .hasNonLoopbackInterface = true}, PrimaryNetworkKind::other},
    };
    for (const Row& row : rows)
        EXPECT_EQ(row.path.kind(), row.kind);
}

TEST(NetworkPath, WithoutAMonitorIsJudgedFromInterfaceNames)
{
    EXPECT_EQ(NetworkPath::fromInterfaces(wlan).kind(), PrimaryNetworkKind::wifi);
    EXPECT_EQ(NetworkPath::fromInterfaces({{"enp3s0", true, true, false, AF_INET, "10.0.0.2"}}).kind(),
        PrimaryNetworkKind::wiredEthernet);
    EXPECT_EQ(NetworkPath::fromInterfaces({{"lo", true, true, true, AF_INET, "127.0.0.1"}}).kind(),
        PrimaryNetworkKind::unavailable);
    EXPECT_EQ(NetworkPath::fromInterfaces({{"tun0", true, true, false, AF_INET, "10.8.0.2"}}).kind(),
        PrimaryNetworkKind::other);
}

TEST(LocalNetworkInfo, PathUpdatePublishesTwiceAndRefreshFillsAddressesAndWifi)
{
    LocalNetworkInfo info(injected(wlan, joined));
    QSignalSpy published(&info, &LocalNetworkInfo::snapshotChanged);
    info.applyPath({.satisfied = true, .usesWifi = true, .isExpensive = true});
    ASSERT_EQ(published.size(), 2);
    const auto first = published.at(0).at(0).value<LocalNetworkSnapshot>();
    EXPECT_EQ(first.primaryKind, PrimaryNetworkKind::wifi);
    EXPECT_FALSE(first.interface); // addresses only come with the refresh
    const LocalNetworkSnapshot& s = info.snapshot();
    EXPECT_EQ(s.primaryKind, PrimaryNetworkKind::wifi);
    EXPECT_TRUE(s.isExpensive);
    EXPECT_EQ(s.interface, QStringLiteral("wlan0"));
    EXPECT_EQ(s.ipv4, QStringLiteral("192.168.1.20"));
    EXPECT_EQ(s.ipv6, QStringLiteral("fe80::2"));
    EXPECT_EQ(s.ssid, joined.ssid);
    EXPECT_EQ(s.bssid, joined.bssid);
}

TEST(LocalNetworkInfo, TheSystemPathCountsOnlyInterfacesUpRunningAndNotLoopback)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        GTEST_SKIP() << "no network information backend here";
    struct Case {
        const char* name;
        QList<InterfaceAddress> interfaces;
        bool nonLoopback;
    };
    const Case cases[] = {
        {"none", {}, false},
        {"loopback", {{"lo", true, true, true, AF_INET, "127.0.0.1"}}, false},
        {"up, not running", {{"tun0", true, false, false, AF_INET, "10.8.0.2"}}, false},
        {"running, not up", {{"tun0", false, true, false, AF_INET, "10.8.0.2"}}, false},
        {"up and running", {{"tun0", true, true, false, AF_INET, "10.8.0.2"}}, true},
        {"loopback beside one",
            {{"lo", true, true, true, AF_INET, "127.0.0.1"}, {"tun0", true, true, false, AF_INET, "10.8.0.2"}}, true},
    };
    for (const Case& c : cases) {
        const auto path = LocalNetworkInfo::systemPath(c.interfaces);
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(path->hasNonLoopbackInterface, c.nonLoopback) << c.name;
    }
}

TEST(LocalNetworkInfo, UnsatisfiedPathEmptiesAddressAndWifiFields)
{
    LocalNetworkInfo info(injected(wlan, joined));
    info.applyPath({.satisfied = true, .usesWifi = true});
    info.applyPath({.satisfied = false, .isConstrained = true});
    LocalNetworkSnapshot expected;
    expected.isConstrained = true;
    EXPECT_EQ(info.snapshot(), expected);
}

TEST(LocalNetworkInfo, AnswersWifiAccessAtOnce)
{
    LocalNetworkInfo info(injected({}));
    QSignalSpy changed(&info, &LocalNetworkInfo::locationAuthChanged);
    EXPECT_EQ(info.requestWiFiAccess(), LocationAuthorization::authorizedAlways);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(debugLabel(info.locationAuth()), QStringLiteral("always"));
    EXPECT_EQ(debugLabel(static_cast<LocationAuthorization>(7)), QStringLiteral("unknown"));
}

TEST(LocalNetworkInfo, KindRawValuesRoundTripAndOthersAreRefused)
{
    for (auto kind : {PrimaryNetworkKind::wifi, PrimaryNetworkKind::cellular, PrimaryNetworkKind::wiredEthernet,
             PrimaryNetworkKind::other, PrimaryNetworkKind::unavailable})
        EXPECT_EQ(primaryNetworkKindFromRaw(toRaw(kind)), kind);
    EXPECT_FALSE(primaryNetworkKindFromRaw(QStringLiteral("Wi-Fi")));
    EXPECT_FALSE(primaryNetworkKindFromRaw(QStringLiteral("WIFI")));
}

TEST(NetworkManagerWifi, WithoutNetworkManagerBothAreAbsent)
{
    // The test machines run no NetworkManager; the answer must come back, empty.
    const WifiDetails wifi = NetworkManagerWifi::read();
    EXPECT_FALSE(wifi.ssid);
    EXPECT_FALSE(wifi.bssid);
}

} // namespace
