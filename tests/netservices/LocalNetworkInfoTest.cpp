#include "netservices/LocalNetworkInfo.h"
#include "netservices/NetworkManagerStandIn.h"
#include "support/QtPrinters.h"
#include "support/TestSupport.h"

#include <QNetworkInformation>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

using namespace Qt::Literals::StringLiterals;

// The functions hold copies of the arguments, so a test may pass temporaries. The default route is
// absent throughout, which leaves the choice of the primary interface to the names.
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

// The order of the checks is what the rows pin down. An unsatisfied path is unavailable even with
// Wi-Fi in use, and Wi-Fi and cellular both win over a wired link used at the same time. With no
// known medium, a non-loopback interface makes the difference between other and unavailable.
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

// With nothing but a list to go by, the name gives the medium: wlan0 is Wi-Fi and enp3s0 is wired.
// A name such as tun0 fits neither and still counts as a connection, whereas loopback alone does
// not.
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
    // One path update gives two signals, first with the new kind and flags, then with addresses
    // and Wi-Fi details added. The assertion stops the test here because the next line reads the
    // first signal's argument.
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
    // systemPath() needs a loaded backend for its answer, so a machine without one skips the test
    // instead of failing it.
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        GTEST_SKIP() << "no network information backend here";
    struct Case {
        const char* name;
        QList<InterfaceAddress> interfaces;
        bool nonLoopback;
    };
    // An interface counts if it is up, running and not loopback, all three together. The two
    // middle tun0 rows each lack one flag, and the last row shows that loopback beside a good
    // interface does no harm.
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
    // Fills the snapshot first, so that the next update has addresses and an SSID to remove.
    info.applyPath({.satisfied = true, .usesWifi = true});
    info.applyPath({.satisfied = false, .isConstrained = true});
    // Comparing with a fresh snapshot covers all compared fields at once. The constrained flag has
    // to be set by hand, since it is taken from the path even when that is unsatisfied.
    LocalNetworkSnapshot expected;
    expected.isConstrained = true;
    EXPECT_EQ(info.snapshot(), expected);
}

TEST(LocalNetworkInfo, AnswersWifiAccessAtOnce)
{
    LocalNetworkInfo info(injected({}));
    QSignalSpy changed(&info, &LocalNetworkInfo::locationAuthChanged);
    // The answer comes straight from the call, and the change is signalled once before it returns;
    // nothing here waits for an event.
    EXPECT_EQ(info.requestWiFiAccess(), LocationAuthorization::authorizedAlways);
    EXPECT_EQ(changed.size(), 1);
    EXPECT_EQ(debugLabel(info.locationAuth()), QStringLiteral("always"));
    EXPECT_EQ(debugLabel(static_cast<LocationAuthorization>(7)), QStringLiteral("unknown"));
}

// Raw values are matched exactly, letter case included. "Wi-Fi" is the label shown to people, not
// the stored form, and must not be read back as a kind.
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

// Both paths end in a slash so that a number can be appended directly.
const QString devices = QStringLiteral("/org/freedesktop/NetworkManager/Devices/");
const QString accessPoints = QStringLiteral("/org/freedesktop/NetworkManager/AccessPoint/");
const QString deviceInterface = QStringLiteral("org.freedesktop.NetworkManager.Device");
const QString wirelessInterface = QStringLiteral("org.freedesktop.NetworkManager.Device.Wireless");
const QString accessPointInterface = QStringLiteral("org.freedesktop.NetworkManager.AccessPoint");
// NetworkManager's NMDeviceType.
constexpr quint32 ethernetDevice = 1;
constexpr quint32 wifiDevice = 2;

/// A device at /org/freedesktop/NetworkManager/Devices/`number`; a Wi-Fi one with its active access point
/// ("/" when it has joined none).
void addDevice(NetworkManagerStandIn& nm, int number, quint32 type, const QString& accessPoint = {})
{
    const QString path = devices + QString::number(number);
    nm.set(path, deviceInterface, QStringLiteral("DeviceType"), type);
    nm.set(
        path, deviceInterface, QStringLiteral("Interface"), type == wifiDevice ? u"wlan%1"_s.arg(number) : u"eth0"_s);
    // The access point goes out as a D-Bus object path rather than as a string, because the two
    // are different types on the bus. A wired device gets no such property, which is why the
    // parameter may be left empty for it.
    if (type == wifiDevice)
        nm.set(path, wirelessInterface, QStringLiteral("ActiveAccessPoint"),
            QVariant::fromValue(QDBusObjectPath(accessPoint)));
}

// The SSID is passed as bytes, since a network name is not bound to any text encoding; the caller
// chooses the bytes.
void addAccessPoint(NetworkManagerStandIn& nm, int number, const QByteArray& ssid, const QString& bssid)
{
    const QString path = accessPoints + QString::number(number);
    nm.set(path, accessPointInterface, QStringLiteral("Ssid"), ssid);
    nm.set(path, accessPointInterface, QStringLiteral("HwAddress"), bssid);
}

TEST(NetworkManagerWifi, TheJoinedNetworkIsThatOfTheFirstWifiDeviceWithAnAccessPoint)
{
    RUN_ON_PRIVATE_SYSTEM_BUS();
    NetworkManagerStandIn nm;
    ASSERT_TRUE(nm.publish());
    struct Device {
        quint32 type;
        QString accessPoint;
    };
    struct Case {
        const char* name;
        std::vector<Device> devices;
        std::optional<QString> ssid;
        std::optional<QString> bssid;
    };
    // This path hides the WifiDetails constant of the same name further up.
    const QString joined = accessPoints + u"7"_s;
    const Case cases[] = {
        {"wired only", {{ethernetDevice, {}}}, std::nullopt, std::nullopt},
        {"a radio that joined nothing", {{ethernetDevice, {}}, {wifiDevice, u"/"_s}}, std::nullopt, std::nullopt},
        {"the second radio joined", {{ethernetDevice, {}}, {wifiDevice, u"/"_s}, {wifiDevice, joined}}, u"Café Gäste"_s,
            u"0A:1B:2C:3D:4E:5F"_s},
    };
    for (const Case& c : cases) {
        // Drops what the previous case set up; otherwise its devices could answer in place of this
        // one's.
        nm.clear();
        nm.set(QString::fromLatin1(NetworkManagerStandIn::root), QString::fromLatin1(NetworkManagerStandIn::service),
            QStringLiteral("State"), quint32(70));
        // The access point exists in all three cases, so its mere presence must not count as being
        // joined. Its address goes in with small letters and is expected in capitals, and the
        // UTF-8 bytes are expected as the text "Café Gäste".
        addAccessPoint(nm, 7, QByteArray("Caf\xc3\xa9 G\xc3\xa4ste"), QStringLiteral("0a:1b:2c:3d:4e:5f"));
        // Numbering starts at 2, so the third case has the wired device at 2, wlan3 with "/" and
        // wlan4 with access point 7. The search has to go on past wlan3 to find the network.
        int number = 2;
        for (const Device& device : c.devices)
            addDevice(nm, number++, device.type, device.accessPoint);
        const WifiDetails wifi = NetworkManagerWifi::read();
        EXPECT_EQ(wifi.ssid, c.ssid) << c.name;
        EXPECT_EQ(wifi.bssid, c.bssid) << c.name;
    }
}

TEST(LocalNetworkInfo, TheSharedInstanceTakesThePathFromNetworkManagerAndFollowsIt)
{
    RUN_ON_PRIVATE_SYSTEM_BUS();
    NetworkManagerStandIn nm;
    const QString manager = QString::fromLatin1(NetworkManagerStandIn::root);
    const QString managerInterface = QString::fromLatin1(NetworkManagerStandIn::service);
    const QString connection = QStringLiteral("/org/freedesktop/NetworkManager/ActiveConnection/1");
    // Connected to the internet (NM_STATE_CONNECTED_GLOBAL, NM_CONNECTIVITY_FULL) over a metered Wi-Fi link.
    nm.set(manager, managerInterface, QStringLiteral("State"), quint32(70));
    nm.set(manager, managerInterface, QStringLiteral("Connectivity"), quint32(4));
    nm.set(manager, managerInterface, QStringLiteral("Metered"), quint32(1));
    nm.set(manager, managerInterface, QStringLiteral("PrimaryConnection"),
        QVariant::fromValue(QDBusObjectPath(connection)));
    // Closes the chain from the manager's primary connection through this active connection to
    // device 3, which is set up next as the Wi-Fi device.
    nm.set(connection, QStringLiteral("org.freedesktop.NetworkManager.Connection.Active"), QStringLiteral("Devices"),
        QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath(devices + u"3"_s)}));
    addDevice(nm, 3, wifiDevice, accessPoints + u"1"_s);
    nm.set(devices + u"3"_s, deviceInterface, QStringLiteral("Metered"), quint32(1));
    addAccessPoint(nm, 1, "Studio", QStringLiteral("aa:bb:cc:00:11:22"));
    // Everything is in place before the shared instance is asked for, because the first checks
    // read its snapshot without waiting.
    ASSERT_TRUE(nm.publish());

    LocalNetworkInfo& info = LocalNetworkInfo::shared();
    ASSERT_TRUE(QNetworkInformation::instance());
    EXPECT_EQ(info.snapshot().primaryKind, PrimaryNetworkKind::wifi);
    EXPECT_TRUE(info.snapshot().isExpensive);
    EXPECT_EQ(info.snapshot().ssid, u"Studio"_s);
    EXPECT_EQ(info.snapshot().bssid, u"AA:BB:CC:00:11:22"_s);

    // The link stops being metered: NetworkManager tells it, and the snapshot follows.
    nm.change(manager, managerInterface, QStringLiteral("Metered"), quint32(2));
    // The change travels over the bus and arrives some time later, so this check waits, unlike
    // those above. The kind is looked at again afterwards to show that the new metered value left
    // it alone.
    EXPECT_TRUE(testsupport::waitUntil([&] { return !info.snapshot().isExpensive; }));
    EXPECT_EQ(info.snapshot().primaryKind, PrimaryNetworkKind::wifi);
}

} // namespace
