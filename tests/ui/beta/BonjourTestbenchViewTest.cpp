// The Bonjour testbench page: without an avahi-daemon, and finding and
// knocking on real services of a daemon of its own in a network namespace.
#include "ui/beta/BonjourTestbenchView.h"

#include "foundation/DefaultsStore.h"
#include "netservices/LocalNetworkInfo.h"
#include "netservices/bonjour/BonjourMultiBrowserController.h"
#include "presentation/ThemeManager.h"
#include "support/AvahiNamespace.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/beta/BetaTabView.h"
#include "ui/beta/BonjourEntryRow.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSysInfo>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <sys/socket.h>

namespace {

using Liveness = BonjourMultiBrowserController::Entry::Liveness;

bool inRed(const QLabel* label)
{
    // Reads the theme at the time of the call, so it holds only for a label that has already taken
    // on the current theme.
    return label->palette().color(QPalette::WindowText) == ::palette(ThemeManager::shared().current()).errorText;
}

// Gives fixed answers in place of the real machine's, so the texts expected below do not depend on
// where the test runs. There is one interface, eth0, with an IPv4 address and the default route;
// there are no Wi-Fi details and no IPv6 address.
LocalNetworkInfo::Sources wiredMachine()
{
    LocalNetworkInfo::Sources sources;
    sources.interfaces = [] { return QList<InterfaceAddress>{{"eth0", true, true, false, AF_INET, "192.168.1.20"}}; };
    sources.defaultRoute = [] { return std::optional<QString>("eth0"); };
    sources.wifi = [] { return WifiDetails{}; };
    return sources;
}

// The order of the members matters. The store's file lies in dir, and the view is given the store
// and the network information, so it is built last and destroyed first.
struct Page {
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
    LocalNetworkInfo localNet{wiredMachine()};
    BonjourTestbenchView view{defaults, localNet};

    Page()
    {
        // A child widget reports itself visible only when its window is shown, and the tests ask
        // many of them.
        view.resize(620, 980);
        view.show();
    }
};

// Follows one page from its first showing through failed starts, a return to the front, stopping,
// and changes of the network path. Each part starts from the state the one before it left.
TEST(BonjourTestbenchView, WithoutADaemonTheListenerAndAdvertiserSaySoAndNothingHangs)
{
    const uitest::InTheme light(AppTheme::light);
    // In place before the page is built, so nothing the page starts can reach a daemon over the
    // system bus.
    testsupport::NoSystemBus noBus;
    Page page;
    BonjourTestbenchView& view = page.view;
    // A fresh installation.
    EXPECT_EQ(uitest::named<QLineEdit>(view, "advertiseTypeField")->text(), "_vrax-cam._tcp");
    EXPECT_EQ(uitest::named<QPlainTextEdit>(view, "listenTypesEditor")->toPlainText(), "_vrax-cam._tcp\n_ssh._tcp");
    EXPECT_FALSE(uitest::named<QWidget>(view, "legend")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(view, "advertiserStatusLine")->text(), "Stopped");
    EXPECT_EQ(uitest::named<QPushButton>(view, "advertiseButton")->text(), "Start");
    EXPECT_EQ(uitest::named<QPushButton>(view, "scanButton")->text(), "Scan");
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), "0 found");
    EXPECT_EQ(uitest::named<QLabel>(view, "servicesEmptyText")->text(), "Hit Scan to look for services on the LAN.");
    EXPECT_TRUE(view.statusRows().isEmpty());
    // The machine as its sources tell it, shown on coming on screen.
    EXPECT_EQ(uitest::named<QLabel>(view, "netValue")->text(), "Unavailable");
    // The connection reads as unavailable until a path is applied; the interface list alone does
    // not make it Ethernet.
    page.localNet.applyPath({.satisfied = true, .usesWiredEthernet = true});
    EXPECT_EQ(uitest::named<QLabel>(view, "netValue")->text(), "Ethernet");
    EXPECT_EQ(uitest::named<QLabel>(view, "wifiValue")->text(), QStringLiteral("\u2014"));
    EXPECT_TRUE(uitest::named<QLabel>(view, "wifiHint")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(view, "wifiHint")->text(), "(always)");
    EXPECT_EQ(uitest::named<QLabel>(view, "ipv4Value")->text(), "192.168.1.20  (eth0)");
    // The sources list only an IPv4 address, so the IPv6 row is hidden, not shown with a dash.
    EXPECT_FALSE(uitest::named<QWidget>(view, "ipv6Row")->isVisible());
    EXPECT_FALSE(uitest::named<QPushButton>(view, "allowWifiButton")->isVisible());
    EXPECT_FALSE(uitest::named<QLabel>(view, "denialText")->isVisible());
    EXPECT_FALSE(uitest::named<QLabel>(view, "cellularNotice")->isVisible());

    // Blank: Start does nothing. Blanks around a type are not advertised nor written back.
    uitest::named<QLineEdit>(view, "advertiseTypeField")->setText("   ");
    uitest::named<QPushButton>(view, "advertiseButton")->click();
    EXPECT_EQ(uitest::named<QLabel>(view, "advertiserStatusLine")->text(), "Stopped");
    EXPECT_EQ(uitest::named<QPushButton>(view, "advertiseButton")->text(), "Start");
    // The keys go in after the three blanks set above, so the field holds blanks on both sides of
    // the type. Real key presses also send textEdited, which setText does not.
    QTest::keyClicks(uitest::named<QLineEdit>(view, "advertiseTypeField"), "_vrax-cam._tcp  ");
    // Stored exactly as typed; the blanks are left out only when the type is used.
    EXPECT_EQ(page.defaults.stringValue("bonjour.testbench.advertiseType"), "   _vrax-cam._tcp  ");
    uitest::named<QPushButton>(view, "advertiseButton")->click();
    // The text is read before the event loop runs again, so the failure cannot have come in yet.
    EXPECT_EQ(uitest::named<QLabel>(view, "advertiserStatusLine")->text(), QStringLiteral("Starting\u2026"));
    EXPECT_EQ(uitest::named<QPushButton>(view, "advertiseButton")->text(), "Stop");

    uitest::named<QPlainTextEdit>(view, "listenTypesEditor")
        ->setPlainText("  _ssh._tcp  \n\n# lab printers\n_smb._tcp\n");
    // The whole text is kept, with its blank lines and comments, so the operator finds the list as
    // it was written.
    EXPECT_EQ(
        page.defaults.stringValue("bonjour.testbench.listenTypes"), "  _ssh._tcp  \n\n# lab printers\n_smb._tcp\n");
    uitest::named<QPushButton>(view, "scanButton")->click();
    EXPECT_EQ(uitest::named<QPushButton>(view, "scanButton")->text(), "Stop Scan");
    EXPECT_EQ(uitest::named<QLabel>(view, "servicesEmptyText")->text(), QStringLiteral("Scanning\u2026"));
    // Of the lines in the editor only the two types get a row; the blank and the comment are
    // dropped. The rows are sorted by type, so _smb comes before _ssh although it was typed after
    // it.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const QStringList rows = view.statusRows();
        return rows.size() == 2 && rows[0].startsWith("_smb._tcp error: ") && rows[1].startsWith("_ssh._tcp error: ")
            && uitest::named<QLabel>(view, "advertiserStatusLine")->text().startsWith("Failed: ");
    }));
    for (QLabel* value : view.statusValueLabels())
        EXPECT_TRUE(inRed(value)) << value->text().toStdString();
    EXPECT_TRUE(inRed(uitest::named<QLabel>(view, "advertiserStatusLine")));
    // A failed start does not cancel the wish to advertise: the button still offers Stop, and the
    // restart further down depends on this.
    EXPECT_EQ(uitest::named<QPushButton>(view, "advertiseButton")->text(), "Stop");
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), "0 found");
    // The failed state is looked at in both themes. Events are processed first so that the labels
    // have taken on the new colours before they are read.
    uitest::inLightAndDark("bonjour-testbench-unavailable", [&](const QString& shot) {
        QCoreApplication::processEvents();
        // Dimmed texts follow the theme shown.
        EXPECT_EQ(uitest::named<QLabel>(view, "servicesEmptyText")->palette().color(QPalette::WindowText),
            ::palette(ThemeManager::shared().current()).tertiaryText);
        ASSERT_TRUE(uitest::screenshot(view, shot));
    });

    // Coming back to the front restarts the advertising the operator still wants.
    view.applicationStateChanged(Qt::ApplicationInactive);
    // Going to the background alone changes nothing; the old failure stays on show.
    EXPECT_TRUE(uitest::named<QLabel>(view, "advertiserStatusLine")->text().startsWith("Failed: "));
    view.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(uitest::named<QLabel>(view, "advertiserStatusLine")->text(), QStringLiteral("Starting\u2026"));

    // Stop withdraws the wish to advertise, so the next return to the front must leave it stopped.
    uitest::named<QPushButton>(view, "advertiseButton")->click();
    EXPECT_EQ(uitest::named<QLabel>(view, "advertiserStatusLine")->text(), "Stopped");
    EXPECT_EQ(uitest::named<QPushButton>(view, "advertiseButton")->text(), "Start");
    view.applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(uitest::named<QLabel>(view, "advertiserStatusLine")->text(), "Stopped");

    uitest::named<QPushButton>(view, "scanButton")->click();
    EXPECT_EQ(uitest::named<QPushButton>(view, "scanButton")->text(), "Scan");
    // Stopping the scan also removes the error rows, and the list shows its first hint again and
    // not "Scanning".
    EXPECT_TRUE(view.statusRows().isEmpty());
    EXPECT_EQ(uitest::named<QLabel>(view, "servicesEmptyText")->text(), "Hit Scan to look for services on the LAN.");

    // Only comments: Scan passes an empty list and nothing starts.
    uitest::named<QPlainTextEdit>(view, "listenTypesEditor")->setPlainText("# none\n   \n");
    uitest::named<QPushButton>(view, "scanButton")->click();
    // The button does not change to "Stop Scan", as there is no scan to stop.
    EXPECT_EQ(uitest::named<QPushButton>(view, "scanButton")->text(), "Scan");
    EXPECT_TRUE(view.statusRows().isEmpty());

    // The cellular notice follows the path.
    page.localNet.applyPath({.satisfied = true, .usesCellular = true, .isExpensive = true});
    EXPECT_TRUE(uitest::named<QLabel>(view, "cellularNotice")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(view, "netValue")->text(), "Cellular (expensive)");
    // With the path lost, the address and the interface both turn to dashes, although the sources
    // still list eth0.
    page.localNet.applyPath({.satisfied = false});
    EXPECT_FALSE(uitest::named<QLabel>(view, "cellularNotice")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(view, "ipv4Value")->text(), QStringLiteral("\u2014  (\u2014)"));
}

TEST(BonjourEntryRow, ShowsWhatIsKnownOfAServiceAndItsLiveness)
{
    BonjourMultiBrowserController::Entry entry;
    // The id joins the type and the name with a bar; the test with real services looks up its
    // cards by ids of this form.
    entry.id = "_ssh._tcp|Studio";
    entry.serviceType = "_ssh._tcp";
    entry.name = "Studio";
    entry.hostname = "studio.local";
    // Each state has its own colour and tip. Only the unknown state takes its colour from the
    // theme; the other three are fixed.
    const struct {
        Liveness liveness;
        QColor color;
        QString tip;
    } rows[]{
        {Liveness::unknown, ::palette(ThemeManager::shared().current()).secondaryText, "Not yet probed"},
        {Liveness::probing, QColor(0xFF, 0xCC, 0x00), QStringLiteral("TCP probe in flight\u2026")},
        {Liveness::alive, QColor(0x34, 0xC7, 0x59), QStringLiteral("TCP port responded \u2014 host is alive")},
        {Liveness::dead, QColor(0xFF, 0x3B, 0x30),
            QStringLiteral("TCP probe failed \u2014 host may be down or cached stale")},
    };
    for (const auto& row : rows) {
        entry.liveness = row.liveness;
        // A new card is made for each state, since the entry is handed over when the card is
        // built.
        BonjourEntryRow card(entry);
        EXPECT_EQ(uitest::named<LivenessDot>(card, "livenessDot")->color(), row.color);
        EXPECT_EQ(uitest::named<LivenessDot>(card, "livenessDot")->toolTip(), row.tip);
        // Not resolved yet, no port, no TXT entries: no TXT line at all.
        EXPECT_EQ(card.detailLines(),
            (QStringList{
                "Host: studio.local", QStringLiteral("IPs: resolving\u2026"), QStringLiteral("Port: \u2014")}));
    }
    // The scope after the percent sign of a link-local address is kept in the text.
    entry.ips = {"10.0.0.2", "fe80::1%eth0"};
    entry.port = 22;
    // Given with v first but shown as "role=cam, v=1": the TXT entries are listed by key.
    entry.txt = {{"v", "1"}, {"role", "cam"}};
    EXPECT_EQ(BonjourEntryRow(entry).detailLines(),
        (QStringList{"Host: studio.local", "IPs: 10.0.0.2, fe80::1%eth0", "Port: 22", "TXT: role=cam, v=1"}));
}

// Changes the legend and the types on one page, then reads them on another that shares only the
// file on disk.
TEST(BonjourTestbenchView, TheTypesAndTheLegendStateOutliveThePage)
{
    testsupport::NoSystemBus noBus;
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath("defaults.json")};
    LocalNetworkInfo localNet{wiredMachine()};
    {
        // The inner scope destroys this page before the file is read again.
        BonjourTestbenchView first{defaults, localNet};
        first.show();
        EXPECT_FALSE(uitest::named<QWidget>(first, "legend")->isVisible());
        uitest::named<QToolButton>(first, "legendToggle")->click();
        uitest::named<QPlainTextEdit>(first, "listenTypesEditor")->setPlainText("_ipp._tcp");
    }
    // A second store on the same path. The first is still alive, so what is found here was written
    // without waiting for that store to be destroyed.
    DefaultsStore reread{dir.filePath("defaults.json")};
    BonjourTestbenchView second{reread, localNet};
    second.show();
    EXPECT_TRUE(uitest::named<QWidget>(second, "legend")->isVisible());
    EXPECT_EQ(uitest::named<QPlainTextEdit>(second, "listenTypesEditor")->toPlainText(), "_ipp._tcp");
    // Switching the legend off must be stored as well, not just switching it on.
    uitest::named<QToolButton>(second, "legendToggle")->click();
    EXPECT_FALSE(uitest::named<QWidget>(second, "legend")->isVisible());
    // The fallback is true, so false can only come from a stored value.
    EXPECT_FALSE(reread.boolValue("bonjour.testbench.showLegend", true));
}

TEST(BonjourTestbenchView, TheBetaTabOpensIt)
{
    // Keeps the page that the tab opens away from any daemon of the machine running the test.
    testsupport::NoSystemBus noBus;
    BetaTabView tab(BetaTabView::Destinations{});
    ASSERT_TRUE(tab.open("Bonjour Testbench"));
    EXPECT_NE(qobject_cast<BonjourTestbenchView*>(tab.currentPage()), nullptr);
    EXPECT_TRUE(tab.pop());
}

// Publishes a peer with a real listening port and advertises the page's own service, then scans
// for both. Finding, resolving and knocking happen one after another for each service, so a card
// that is alive has been through all three.
TEST(BonjourTestbenchView, FindsResolvesAndKnocksOnServicesIncludingItsOwn)
{
    // Comes before any socket is opened, because on Linux a socket stays in the network namespace
    // it was created in.
    RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT);
    const uitest::InTheme light(AppTheme::light);
    QTcpServer listening;
    // Port 0 lets the system choose a free one. Any listens on IPv4 and IPv6, as the service may
    // be resolved to either.
    ASSERT_TRUE(listening.listen(QHostAddress::Any, 0));
    QProcess publish;
    // Outside text: shown as typed, never as markup.
    publish.start("avahi-publish",
        {"-s", "<b>Peer</b>", "_test._tcp", QString::number(listening.serverPort()), "v=1", "role=cam"});
    // This shows only that the process runs. The announcement comes later, which the waits below
    // allow for.
    ASSERT_TRUE(publish.waitForStarted());

    Page page;
    BonjourTestbenchView& view = page.view;
    uitest::named<QToolButton>(view, "legendToggle")->click();
    EXPECT_TRUE(uitest::named<QWidget>(view, "legend")->isVisible());
    EXPECT_TRUE(page.defaults.boolValue("bonjour.testbench.showLegend"));
    // Advertised without the blanks around the typed type.
    uitest::named<QLineEdit>(view, "advertiseTypeField")->setText("  _vrax-cam._tcp ");
    uitest::named<QPushButton>(view, "advertiseButton")->click();
    // This text appears only after the start has gone through, and it shows the type without the
    // typed blanks.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return uitest::named<QLabel>(view, "advertiserStatusLine")->text() == "Advertising as _vrax-cam._tcp";
    })) << uitest::named<QLabel>(view, "advertiserStatusLine")->text().toStdString();
    EXPECT_FALSE(inRed(uitest::named<QLabel>(view, "advertiserStatusLine")));

    uitest::named<QPlainTextEdit>(view, "listenTypesEditor")->setPlainText("_vrax-cam._tcp\n# peers\n_test._tcp");
    uitest::named<QPushButton>(view, "scanButton")->click();
    // The page advertises under the name of the machine, so its own card is looked up by that.
    const QString self = QSysInfo::machineHostName();
    // Searches the shown rows afresh on every call, as they change while the scan goes on. Gives
    // null for a service that has no card yet.
    auto card = [&](const QString& id) -> BonjourEntryRow* {
        for (BonjourEntryRow* row : uitest::shownInOrder<BonjourEntryRow>(view)) {
            if (row->entry().id == id)
                return row;
        }
        return nullptr;
    };
    // A missing card counts as not alive, so this can be polled from the start of the scan.
    auto alive = [&](const QString& id) {
        BonjourEntryRow* row = card(id);
        return row && row->entry().liveness == Liveness::alive;
    };
    // Waits for both services at once. The limit is long because each has to be found, resolved
    // and answered over TCP.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return alive("_test._tcp|<b>Peer</b>") && alive("_vrax-cam._tcp|" + self); }, std::chrono::seconds(30)));
    // The page's own service is counted like any other.
    EXPECT_EQ(uitest::named<QLabel>(view, "countLabel")->text(), "2 found");
    EXPECT_EQ(view.statusRows(), (QStringList{"_test._tcp scanning", "_vrax-cam._tcp scanning"}));
    for (QLabel* value : view.statusValueLabels())
        EXPECT_FALSE(inRed(value));

    BonjourEntryRow* peer = card("_test._tcp|<b>Peer</b>");
    const QStringList lines = peer->detailLines();
    // Must hold before the lines are read by index. The fourth is the TXT line, which a card
    // without TXT entries leaves out.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], "Host: " + self + ".local");
    // The address Avahi reports first: the namespace's IPv4 or the interface's link-local IPv6.
    EXPECT_TRUE(lines[1].startsWith("IPs: 10.77.0.") || lines[1].startsWith("IPs: fe80::")) << lines[1].toStdString();
    EXPECT_EQ(lines[2], "Port: " + QString::number(listening.serverPort()));
    EXPECT_EQ(lines[3], "TXT: role=cam, v=1");
    EXPECT_EQ(uitest::named<LivenessDot>(peer, "livenessDot")->toolTip(),
        QStringLiteral("TCP port responded \u2014 host is alive"));
    EXPECT_EQ(uitest::named<LivenessDot>(peer, "livenessDot")->color(), QColor(0x34, 0xC7, 0x59));
    // Plain text makes the tags in the peer's name appear as typed. Every label of the card is
    // checked, since other fields come from the network too.
    for (QLabel* label : peer->findChildren<QLabel*>())
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->text().toStdString();
    // The page's own service is announced on port 9876, and its card turned alive above, so
    // something answers there.
    EXPECT_EQ(card("_vrax-cam._tcp|" + self)->detailLines()[2], "Port: 9876");
    // The same list announced again keeps the cards (and what is selected in them).
    QPointer<BonjourEntryRow> kept = peer;
    BonjourMultiBrowserController* multi = view.findChild<BonjourMultiBrowserController*>();
    ASSERT_NE(multi, nullptr);
    // Sent by hand, with the entries left as they are, to stand for a repeated announcement.
    emit multi->entriesChanged();
    EXPECT_FALSE(kept.isNull());
    uitest::inLightAndDark("bonjour-testbench", [&](const QString& shot) {
        QCoreApplication::processEvents();
        ASSERT_TRUE(uitest::screenshot(view, shot));
    });

    // The advertising stops; a rescan finds only the peer.
    uitest::named<QPushButton>(view, "advertiseButton")->click();
    // The first click ends the running scan and the second starts a new one, since the same button
    // does both.
    uitest::named<QPushButton>(view, "scanButton")->click();
    uitest::named<QPushButton>(view, "scanButton")->click();
    // Waits for exactly one card and for it to be the peer, alive again. A card left from the
    // first scan for the page's own service would keep the count at 2.
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return uitest::shownInOrder<BonjourEntryRow>(view).size() == 1 && alive("_test._tcp|<b>Peer</b>"); },
        std::chrono::seconds(30)));
    // The peer is to be announced until the last check. Waiting after the kill makes sure the
    // process is gone before its QProcess is destroyed.
    publish.kill();
    publish.waitForFinished();
}

} // namespace
