/*
 * Tests the Bonjour advertiser and browser against a real avahi-daemon and without a system bus,
 * and the host names given to discovered services. The daemon tests run one side from this program
 * and the other from an Avahi command line tool: avahi-browse reads back what the advertiser
 * announces, and avahi-publish provides what the browser must find. Results arrive through the
 * event loop, so a test starts something, polls with waitUntil and then checks the state. The
 * tests without a daemon hold a NoSystemBus while they run and check where a failure is kept and
 * which calls clear it.
 */
#include "netservices/HostReachability.h"
#include "netservices/bonjour/BonjourAdvertiser.h"
#include "netservices/bonjour/BonjourBrowser.h"

#include "support/AvahiNamespace.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// The Bonjour tests need an avahi-daemon, which must never announce on the
// machine's own network: each runs itself again inside a private network and
// mount namespace with its own system bus and daemon (avahi-netns.sh).
#define RUN_IN_AVAHI_NAMESPACE_HERE() RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT)

struct BrowseLine {
    QString interface, name, host, address, txt;
    quint16 port = 0;
};

/// What avahi-browse resolves of one service type, its "=" lines parsed.
QList<BrowseLine> avahiBrowse(const QString& type)
{
    QProcess browse;
    // The flags make avahi-browse resolve what it finds (-r), exit after listing what is known now
    // (-t), print fields separated by semicolons (-p) and leave the service type as its raw name
    // (-k).
    browse.start(QStringLiteral("avahi-browse"), {QStringLiteral("-rtpk"), type});
    browse.waitForFinished(20'000);
    QList<BrowseLine> out;
    for (const QString& line : QString::fromUtf8(browse.readAllStandardOutput()).split(QLatin1Char('\n'))) {
        const QStringList f = line.split(QLatin1Char(';'));
        // A resolved line starts with "=" and has the port in field 8 and the TXT data from field
        // 9 on. A semicolon inside a TXT value splits it too, so the rest is joined again: "a;b"
        // arrives as two fields and leaves as one.
        if (f.size() >= 10 && f[0] == QLatin1String("="))
            out.append({f[1], f[3], f[6], f[7], f.mid(9).join(QLatin1Char(';')), static_cast<quint16>(f[8].toUInt())});
    }
    return out;
}

TEST(BonjourAdvertiser, AnnouncesTheBoundPortWithItsTxtEntries)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    // Has to exist before the advertiser starts, or the "ready" message checked below could be
    // missed.
    ptptest::LogCapture log;
    // No name and port 0: the advertiser chooses the name it announces and the system picks a free
    // port, so the checks below ask announcedName() and boundPort() instead of comparing with
    // constants.
    BonjourAdvertiser advertiser(QStringLiteral("_vrax-cam._tcp"), std::nullopt, 0, {{"role", "cam"}, {"v", "1"}});
    QList<BonjourAdvertiser::State> seen;
    // Set before start(), as the starting state is expected to be the first one reported.
    advertiser.onStateChange = [&](const BonjourAdvertiser::State& s) { seen.append(s); };
    ASSERT_TRUE(advertiser.start());
    // Waits for any state but starting, so a failure ends the wait at once and the next check
    // prints its reason.
    ASSERT_TRUE(testsupport::waitUntil([&] { return advertiser.state() != BonjourAdvertiser::State::starting(); }));
    ASSERT_EQ(advertiser.state(), BonjourAdvertiser::State::ready())
        << advertiser.lastError().value_or(QString()).toStdString();
    ASSERT_NE(advertiser.boundPort(), 0);
    EXPECT_EQ(seen.first(), BonjourAdvertiser::State::starting());
    EXPECT_TRUE(
        log.messages(QStringLiteral("bonjour.advertise"))
            .contains(QStringLiteral("ready: _vrax-cam._tcp on port ") + QString::number(advertiser.boundPort())));

    // A second start changes nothing.
    ASSERT_TRUE(advertiser.start());
    EXPECT_EQ(advertiser.state(), BonjourAdvertiser::State::ready());

    const QList<BrowseLine> lines = avahiBrowse(QStringLiteral("_vrax-cam._tcp"));
    ASSERT_FALSE(lines.isEmpty());
    // Avahi lists a service once per interface and protocol, so there can be several lines, and
    // they must all agree.
    for (const BrowseLine& line : lines) {
        EXPECT_EQ(line.name, advertiser.announcedName());
        EXPECT_EQ(line.port, advertiser.boundPort());
        EXPECT_TRUE(line.txt.contains(QStringLiteral("\"role=cam\""))) << line.txt.toStdString();
        EXPECT_TRUE(line.txt.contains(QStringLiteral("\"v=1\""))) << line.txt.toStdString();
    }

    // Changes the entries of a service that is already announced. The daemon passes the change on
    // in its own time, so the browse is repeated until the new value shows.
    advertiser.updateTXTRecord({{"role", "cam"}, {"v", "2"}});
    EXPECT_TRUE(testsupport::waitUntil([&] {
        const auto again = avahiBrowse(QStringLiteral("_vrax-cam._tcp"));
        return !again.isEmpty() && again.first().txt.contains(QStringLiteral("\"v=2\""));
    }));
    EXPECT_EQ(advertiser.state(), BonjourAdvertiser::State::ready());

    advertiser.stop();
    EXPECT_EQ(advertiser.state(), BonjourAdvertiser::State::stopped());
    EXPECT_EQ(advertiser.boundPort(), 0);
    // The advertiser's own state is reset as soon as stop() returns, but the daemon withdraws the
    // service a little later, hence the polling.
    EXPECT_TRUE(testsupport::waitUntil([&] { return avahiBrowse(QStringLiteral("_vrax-cam._tcp")).isEmpty(); }));
}

TEST(BonjourAdvertiser, ClosesAPeerOnceItsHandshakeIsThroughOrHandsItOver)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    ptptest::LogCapture log;
    BonjourAdvertiser advertiser(QStringLiteral("_vrax-cam._tcp"), QStringLiteral("Booth 1"), 0);
    ASSERT_TRUE(advertiser.start());
    // No onIncomingConnection handler is set yet, so this connection takes the default path: it is
    // accepted, logged and closed. The probe must still count it as reachable.
    auto probe = HostReachability::probeTCP(QStringLiteral("127.0.0.1"), advertiser.boundPort());
    ASSERT_TRUE(testsupport::waitUntil([&] { return probe.isFinished(); }));
    EXPECT_TRUE(probe.result());
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return log.messages(QStringLiteral("bonjour.advertise"))
            .contains(QStringLiteral("incoming connection .ready, closing now"));
    }));
    EXPECT_TRUE(log.messages(QStringLiteral("bonjour.advertise"))
                    .contains(QStringLiteral("incoming connection on _vrax-cam._tcp \u2014 accepting briefly so the "
                                             "peer's TCP handshake completes, then closing")));

    // The handler takes ownership of the socket. Being declared after the advertiser, the pointer
    // deletes the socket before the advertiser goes away.
    std::unique_ptr<QTcpSocket> kept;
    advertiser.onIncomingConnection = [&](QTcpSocket* socket) { kept.reset(socket); };
    QTcpSocket peer;
    peer.connectToHost(QStringLiteral("127.0.0.1"), advertiser.boundPort());
    ASSERT_TRUE(testsupport::waitUntil([&] { return kept != nullptr; }));
    peer.write("hello");
    ASSERT_TRUE(testsupport::waitUntil([&] { return kept->bytesAvailable() == 5; }));
    // With a handler set, the advertiser must not close the socket itself: the five bytes arrived
    // and the connection still stands.
    EXPECT_EQ(kept->state(), QAbstractSocket::ConnectedState);
}

TEST(BonjourBrowser, ResolvesAPublishedServiceToItsRealHost)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    // The curly apostrophe and the spaces make a name that cannot be a host name, so a host
    // derived from it differs from the real one.
    const QString name = QStringLiteral("Studio\u2019s Mac mini");
    QProcess publish;
    publish.start(QStringLiteral("avahi-publish"),
        {QStringLiteral("-s"), name, QStringLiteral("_ssh._tcp"), QStringLiteral("2222"), QStringLiteral("k=v"),
            QStringLiteral("flag")});
    ASSERT_TRUE(publish.waitForStarted());

    BonjourBrowser browser(QStringLiteral("_ssh._tcp"));
    browser.start();
    // Filters by instance name and builds a new list at each call, so it can be polled while the
    // browser adds and removes services.
    auto mine = [&] {
        QList<DiscoveredService> out;
        for (const auto& s : browser.services()) {
            if (s.name() == name)
                out.append(s);
        }
        return out;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] { return !mine().isEmpty(); }, std::chrono::seconds(20)));
    EXPECT_TRUE(browser.isScanning());
    EXPECT_FALSE(browser.lastError());
    for (const DiscoveredService& s : mine()) {
        EXPECT_TRUE(s.resolved);
        EXPECT_EQ(s.serviceType, QStringLiteral("_ssh._tcp"));
        EXPECT_EQ(s.port, 2222);
        EXPECT_TRUE(s.address.startsWith(QStringLiteral("10.77.0."))) << s.address.toStdString();
        // An entry without "=" such as "flag" is kept, with an empty value.
        EXPECT_EQ(s.txtRecord, (QMap<QString, QString>{{"k", "v"}, {"flag", ""}}));
        // The machine's name, not one made up from the instance name.
        EXPECT_EQ(s.hostname(), QSysInfo::machineHostName() + QStringLiteral(".local"));
        // This is what the rule for unresolved records makes of the same name, as the table in the
        // last test shows.
        EXPECT_NE(s.hostname(), QStringLiteral("Studios-Mac-mini.local"));
    }

    // The service lasts only as long as the publishing process, so killing it must make the
    // browser drop the entry.
    publish.kill();
    publish.waitForFinished();
    EXPECT_TRUE(testsupport::waitUntil([&] { return mine().isEmpty(); }, std::chrono::seconds(20)));

    browser.stop();
    EXPECT_FALSE(browser.isScanning());
}

using testsupport::NoSystemBus;

TEST(BonjourAdvertiser, WithoutADaemonFailsSaysWhyAndRecoversOnlyAfterStop)
{
    NoSystemBus noBus;
    ptptest::LogCapture log;
    BonjourAdvertiser advertiser(QStringLiteral("_vrax-cam._tcp"), std::nullopt, 0);
    // Succeeds because the port could be opened. The missing daemon shows up later, through the
    // state.
    ASSERT_TRUE(advertiser.start());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return advertiser.state().kind == BonjourAdvertiser::State::Kind::failed; }));
    const QString why = advertiser.state().message;
    EXPECT_FALSE(why.isEmpty());
    EXPECT_EQ(advertiser.lastError(), why);
    EXPECT_TRUE(log.lines({QStringLiteral("bonjour.advertise")})
                    .contains(QStringLiteral("E bonjour.advertise: failed: _vrax-cam._tcp \u2192 ") + why));

    ASSERT_TRUE(advertiser.start()); // the failed one stays until stopped
    // Gives a second attempt, had start() made one, the chance to change the state before it is
    // checked.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(advertiser.state().kind, BonjourAdvertiser::State::Kind::failed);
    advertiser.stop();
    EXPECT_EQ(advertiser.state(), BonjourAdvertiser::State::stopped());
    EXPECT_EQ(advertiser.lastError(), why); // never cleared
}

TEST(BonjourAdvertiser, PortInUseFailsTheStartAndALaterStartTriesAgain)
{
    // Keeps a free port occupied, so the advertiser's attempt to listen on the same one has to
    // fail.
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    BonjourAdvertiser advertiser(QStringLiteral("_vrax-cam._tcp"), std::nullopt, holder.serverPort());
    const auto started = advertiser.start();
    ASSERT_FALSE(started);
    // The failure is told by the return value alone: the state stays at starting and lastError()
    // stays empty, which is also why a later start() may try again.
    EXPECT_EQ(advertiser.state(), BonjourAdvertiser::State::starting());
    EXPECT_FALSE(advertiser.lastError());
    holder.close();
    // The port is free now and this start succeeds. Without a bus it cannot announce anything on
    // the machine's own network, as this test does not run in the namespace.
    NoSystemBus noBus;
    EXPECT_TRUE(advertiser.start());
    EXPECT_NE(advertiser.boundPort(), 0);
}

TEST(BonjourBrowser, WithoutADaemonReportsTheFailureAndStartClearsIt)
{
    NoSystemBus noBus;
    BonjourBrowser browser(QStringLiteral("_ssh._tcp"));
    browser.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return browser.lastError().has_value(); }));
    EXPECT_FALSE(browser.isScanning());
    browser.start(); // still stored: nothing happens
    EXPECT_TRUE(browser.lastError());
    browser.stop();
    // stop() keeps the error so that it can still be shown. Only the start() after it clears it.
    EXPECT_TRUE(browser.lastError());
    browser.start();
    // Checked before any events are handled, so the new attempt has had no time to fail as well.
    EXPECT_FALSE(browser.lastError());
}

TEST(DiscoveredService, HostNameRuleForUnresolvedRecords)
{
    // Apostrophes vanish without a gap, other runs of characters outside ASCII letters and digits
    // become one hyphen, and none is left at either end: "  lab server #2 " gives "lab-server-2".
    // The two spellings of "Café" differ because the accent is not composed first: the single
    // character is lost whole, while the separate accent leaves its "e" behind.
    const std::pair<QString, QString> rows[]{
        {QStringLiteral("Studio\u2019s Mac mini"), QStringLiteral("Studios-Mac-mini.local")},
        {QStringLiteral("  lab server #2 "), QStringLiteral("lab-server-2.local")},
        {QStringLiteral("my_mac.home"), QStringLiteral("my-mac-home.local")},
        {QStringLiteral("build--box"), QStringLiteral("build-box.local")},
        {QStringLiteral("\u201CStudio\u201D"), QStringLiteral("Studio.local")},
        {QStringLiteral("Caf\u00E9"), QStringLiteral("Caf.local")},
        {QStringLiteral("Cafe\u0301"), QStringLiteral("Cafe.local")},
        {QStringLiteral("\u00FCber"), QStringLiteral("ber.local")},
        {QStringLiteral("'''"), QStringLiteral(".local")},
        {QStringLiteral("MacPro7"), QStringLiteral("MacPro7.local")},
        {QStringLiteral("cam \U0001F4F7 1"), QStringLiteral("cam-1.local")},
    };
    for (const auto& [name, host] : rows) {
        DiscoveredService s;
        s.id = name;
        EXPECT_EQ(s.hostname(), host) << name.toStdString();
    }
    // Once resolved, the reported host name wins. The rule would have made "Caf.local" of this id.
    DiscoveredService resolved;
    resolved.id = QStringLiteral("Caf\u00E9");
    resolved.resolved = true;
    resolved.hostName = QStringLiteral("cafe-server.local");
    EXPECT_EQ(resolved.hostname(), QStringLiteral("cafe-server.local"));
}

} // namespace
