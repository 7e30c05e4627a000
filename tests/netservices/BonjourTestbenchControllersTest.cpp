// The advertiser and multi-type browser controllers of the Bonjour testbench,
// against an avahi-daemon of their own in a network namespace, and without one.
#include "netservices/bonjour/BonjourAdvertiserController.h"
#include "netservices/bonjour/BonjourMultiBrowserController.h"

#include "support/AvahiNamespace.h"
#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QProcess>
#include <QPromise>
#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

#define RUN_IN_AVAHI_NAMESPACE_HERE() RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT)

using Entry = BonjourMultiBrowserController::Entry;
using Liveness = Entry::Liveness;
using State = BonjourAdvertiser::State;

/// avahi-publish for as long as the object lives.
class Published {
public:
    // Each element of txt is passed as an argument of its own and so becomes one TXT entry.
    Published(const QString& name, const QString& type, quint16 port, const QStringList& txt = {})
    {
        m_process.start("avahi-publish", QStringList{"-s", name, type, QString::number(port)} + txt);
        // This only means that the process runs. The service becomes visible later, so tests have
        // to poll for it.
        EXPECT_TRUE(m_process.waitForStarted());
    }
    // Ending the process withdraws the service. Waiting for the exit keeps the QProcess from being
    // destroyed while its child still runs.
    ~Published()
    {
        m_process.kill();
        m_process.waitForFinished();
    }

private:
    QProcess m_process;
};

// Returns null when no entry has this id. The pointer is good only while the controller's list
// stays unchanged, so look the entry up again after a wait or a new scan.
const Entry* findEntry(const BonjourMultiBrowserController& multi, const QString& id)
{
    for (const Entry& entry : multi.entries()) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

// False for a missing entry as well as for one still unknown or probing, so it can be polled
// before the service has even been found.
bool settled(const BonjourMultiBrowserController& multi, const QString& id)
{
    const Entry* entry = findEntry(multi, id);
    return entry && (entry->liveness == Liveness::alive || entry->liveness == Liveness::dead);
}

// Ids in list order, each made of type, "|" and name, so comparing them checks the sorting along
// with the contents.
QStringList ids(const BonjourMultiBrowserController& multi)
{
    QStringList out;
    for (const Entry& entry : multi.entries())
        out << entry.id;
    return out;
}

TEST(BonjourMultiBrowserController, BrowsesSeveralTypesResolvesAndKnocksOnTheResolvedAddress)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    ptptest::LogCapture log;
    // Nothing here accepts connections: the system completes the handshake for a listening port,
    // and that is enough for a knock to succeed.
    QTcpServer listening;
    ASSERT_TRUE(listening.listen(QHostAddress::Any, 0));
    const quint16 port = listening.serverPort();
    // Opened just to learn a port that is free and closed again, so a knock on it is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::Any, 0));
    const quint16 closedPort = closed.serverPort();
    closed.close();
    // The instance names are not the host's name: a knock on "Peer.local" would find nothing.
    Published peer("Peer", "_test._tcp", port, {"k=v"});
    // Same instance name and port as peer under another type. Both must be listed, as the id
    // includes the type.
    Published twin("Peer", "_vrax-cam._tcp", port);
    Published gone("alpha", "_vrax-cam._tcp", closedPort);

    BonjourMultiBrowserController multi;
    multi.scan({"_vrax-cam._tcp", "_test._tcp"});
    EXPECT_TRUE(multi.isScanning());
    // Read right after scan(), with no events handled, so the status has to be set by the call
    // itself.
    EXPECT_EQ(multi.perTypeStatus().value("_test._tcp"), QStringLiteral("starting\u2026"));
    // Sorted by name, ignoring case, so "alpha" comes before "Peer". The two services called
    // "Peer" tie and keep the order of the types given to scan(), with _vrax-cam._tcp first.
    const QStringList expected{"_vrax-cam._tcp|alpha", "_vrax-cam._tcp|Peer", "_test._tcp|Peer"};
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // Both conditions are needed: the list can be complete while knocks are still out, and
            // some entries can be settled before the others are found.
            return ids(multi) == expected
                && std::all_of(expected.begin(), expected.end(), [&](const QString& id) { return settled(multi, id); });
        },
        std::chrono::seconds(30)))
        << ids(multi).join(", ").toStdString();

    // This reference holds as long as no events are handled and no scan starts. The second scan
    // below empties the list, so it must not be used after that.
    const Entry& test = *findEntry(multi, "_test._tcp|Peer");
    EXPECT_EQ(test.serviceType, "_test._tcp");
    EXPECT_EQ(test.name, "Peer");
    EXPECT_EQ(test.hostname, QSysInfo::machineHostName() + ".local");
    EXPECT_EQ(test.txt, (QMap<QString, QString>{{"k", "v"}}));
    ASSERT_FALSE(test.ips.isEmpty());
    // One resolution gives the address Avahi reports first: the namespace's IPv4
    // address or the link-local IPv6 address of the same interface.
    EXPECT_TRUE(test.ips.first().startsWith("10.77.0.") || test.ips.first().startsWith("fe80::"))
        << test.ips.first().toStdString();
    EXPECT_EQ(test.port, port);
    EXPECT_EQ(test.liveness, Liveness::alive);
    EXPECT_EQ(findEntry(multi, "_vrax-cam._tcp|Peer")->liveness, Liveness::alive);
    EXPECT_EQ(findEntry(multi, "_vrax-cam._tcp|alpha")->liveness, Liveness::dead);
    // "scanning" describes the browser of a type, not its services, so it stays although one of
    // them is dead.
    EXPECT_EQ(
        multi.perTypeStatus(), (QMap<QString, QString>{{"_test._tcp", "scanning"}, {"_vrax-cam._tcp", "scanning"}}));

    const QStringList resolveLines = log.messages("bonjour.resolve");
    EXPECT_TRUE(resolveLines.contains("resolving Peer (_test._tcp)"));
    EXPECT_TRUE(resolveLines.contains(QStringLiteral("resolved Peer \u2192 ips=[\"") + test.ips.join("\", \"")
        + QStringLiteral("\"] port=") + QString::number(port)))
        << resolveLines.join("\n").toStdString();
    // The log names the host for the reader, with the resolved addresses in brackets.
    EXPECT_TRUE(log.messages("bonjour.probe")
                    .contains(QStringLiteral("knocking ") + test.hostname + ":" + QString::number(port) + " ("
                        + test.ips.join(", ") + ")"));

    // The listener goes away; a rescan knocks again and finds it dead.
    listening.close();
    // A new scan replaces the old one at once: the entries are gone and the type left out has lost
    // its status before scan() returns.
    multi.scan({"_test._tcp"});
    EXPECT_TRUE(multi.entries().isEmpty());
    EXPECT_EQ(multi.perTypeStatus().keys(), QStringList{"_test._tcp"});
    // The old entry with its alive result was removed by the scan, so this can only be met by a
    // new knock.
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(multi, "_test._tcp|Peer"); }, std::chrono::seconds(30)));
    EXPECT_EQ(findEntry(multi, "_test._tcp|Peer")->liveness, Liveness::dead);
    EXPECT_EQ(ids(multi), QStringList{"_test._tcp|Peer"});

    multi.stop();
    EXPECT_FALSE(multi.isScanning());
    EXPECT_TRUE(multi.entries().isEmpty());
    EXPECT_TRUE(multi.perTypeStatus().isEmpty());
    // Whatever the old browsers had posted has arrived, and changed nothing.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_TRUE(multi.perTypeStatus().isEmpty());
    EXPECT_TRUE(multi.entries().isEmpty());
}

/// Knocks that end only when the test says so.
struct HeldKnocks {
    // The two lists grow together: the promise at an index belongs to the target at the same
    // index.
    std::vector<std::shared_ptr<QPromise<bool>>> promises;
    QStringList targets;

    // The first service, the resolver, is left empty, and the controller then resolves through
    // Avahi itself. The knock captures this, so declare the HeldKnocks before the controller that
    // uses it.
    BonjourMultiBrowserController::Services services()
    {
        return {{}, [this](const QString& address, quint16 port) {
                    auto promise = std::make_shared<QPromise<bool>>();
                    // Marks the future as running. It stays unfinished until answer() is called,
                    // which holds the entry at probing.
                    promise->start();
                    promises.push_back(promise);
                    targets << address + QLatin1Char(' ') + QString::number(port);
                    return promise->future();
                }};
    }
    // Wait until the knock has been made before calling this: at() throws for an index that does
    // not exist yet.
    void answer(size_t index, bool alive)
    {
        // The result has to be added before finish(), because a finished promise takes no more
        // results.
        promises.at(index)->addResult(alive);
        promises.at(index)->finish();
    }
};

TEST(BonjourMultiBrowserController, NamesEqualButForCaseKeepTheOrderOfTheirTypes)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    Published lower("peer", "_bbb._tcp", 4242);
    Published upper("Peer", "_aaa._tcp", 4242);
    Published first("alpha", "_bbb._tcp", 4242);
    // The knocks are never answered here. The order has to come from names and types alone, not
    // from liveness.
    HeldKnocks knocks;
    BonjourMultiBrowserController multi(knocks.services());
    multi.scan({"_bbb._tcp", "_aaa._tcp"});
    // "peer" and "Peer" count as equal, so _bbb._tcp, scanned first, decides. A comparison by
    // character code would put "Peer" in front of "alpha", since capitals sort before small
    // letters.
    const QStringList bFirst{"_bbb._tcp|alpha", "_bbb._tcp|peer", "_aaa._tcp|Peer"};
    EXPECT_TRUE(testsupport::waitUntil([&] { return ids(multi) == bFirst; }, std::chrono::seconds(30)))
        << ids(multi).join(", ").toStdString();
    // The same services with the types reversed: only the tied pair changes places, while "alpha"
    // still leads although its type now comes second.
    multi.scan({"_aaa._tcp", "_bbb._tcp"});
    const QStringList aFirst{"_bbb._tcp|alpha", "_aaa._tcp|Peer", "_bbb._tcp|peer"};
    EXPECT_TRUE(testsupport::waitUntil([&] { return ids(multi) == aFirst; }, std::chrono::seconds(30)))
        << ids(multi).join(", ").toStdString();
}

TEST(BonjourMultiBrowserController, AKnockOfAnEarlierScanNeitherBlocksNorDecidesTheNewOne)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    Published peer("Peer", "_test._tcp", 4242);
    HeldKnocks knocks;
    BonjourMultiBrowserController multi(knocks.services());
    multi.scan({"_test._tcp"});
    // The first scan's knock is now out and is left unanswered while the second scan starts.
    ASSERT_TRUE(testsupport::waitUntil([&] { return knocks.promises.size() == 1; }, std::chrono::seconds(30)));
    EXPECT_TRUE(knocks.targets.first().endsWith(" 4242"));
    EXPECT_EQ(findEntry(multi, "_test._tcp|Peer")->liveness, Liveness::probing);

    multi.scan({"_test._tcp"});
    // A second knock for the same service shows that the pending one does not hold it back.
    ASSERT_TRUE(testsupport::waitUntil([&] { return knocks.promises.size() == 2; }, std::chrono::seconds(30)));
    // The old knock says alive and the new one will say dead, so the final liveness tells which of
    // them was used.
    knocks.answer(0, true);
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the first knock's answer has arrived
    // The old answer has been delivered and ignored. Had it counted, the entry would be alive by
    // now.
    EXPECT_EQ(findEntry(multi, "_test._tcp|Peer")->liveness, Liveness::probing);
    knocks.answer(1, false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return settled(multi, "_test._tcp|Peer"); }));
    EXPECT_EQ(findEntry(multi, "_test._tcp|Peer")->liveness, Liveness::dead);
}

// A service on several addresses is alive when one of them answers: one
// address refusing the knock decides nothing while another is still asked.
TEST(BonjourMultiBrowserController, AServiceOnTwoAddressesIsDeadOnlyWhenBothRefuse)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    Published peer("Peer", "_test._tcp", 4242);
    // The first address refuses in both rounds, so the second one decides: alive when it answers,
    // dead when it does not.
    for (const bool second : {true, false}) {
        HeldKnocks knocks;
        BonjourMultiBrowserController::Services services = knocks.services();
        // Replaces the lookup with a ready answer of two addresses. Browsing still goes through
        // Avahi, so the service has to be published.
        services.resolve = [](const QString&, const QString&) {
            return QtFuture::makeReadyFuture(BonjourAddressResolver::Result{{"10.77.0.1", "10.77.0.2"}, 4242});
        };
        BonjourMultiBrowserController multi(services);
        multi.scan({"_test._tcp"});
        // Both knocks are out before either is answered, so the addresses are tried side by side
        // and not one after the other.
        ASSERT_TRUE(testsupport::waitUntil([&] { return knocks.promises.size() == 2; }, std::chrono::seconds(30)));
        EXPECT_EQ(knocks.targets, (QStringList{"10.77.0.1 4242", "10.77.0.2 4242"}));
        knocks.answer(0, false);
        ASSERT_TRUE(testsupport::handlePostedEvents());
        // One refusal out of two leaves the entry probing. Declaring it dead here would be wrong
        // whenever the other address answers.
        EXPECT_EQ(findEntry(multi, "_test._tcp|Peer")->liveness, Liveness::probing);
        knocks.answer(1, second);
        ASSERT_TRUE(testsupport::waitUntil([&] { return settled(multi, "_test._tcp|Peer"); }));
        EXPECT_EQ(findEntry(multi, "_test._tcp|Peer")->liveness, second ? Liveness::alive : Liveness::dead);
    }
}

TEST(BonjourMultiBrowserController, AnUnresolvedServiceIsNotKnockedAndKeepsItsListing)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    ptptest::LogCapture log;
    Published peer("Peer", "_test._tcp", 4242, {"v=1", "role=cam"});
    HeldKnocks knocks;
    BonjourMultiBrowserController::Services services = knocks.services();
    // Two ways to be unresolved: nothing found at all, and an address without a port. Port 0
    // cannot be knocked on, so both must skip the knock.
    const BonjourAddressResolver::Result answers[]{{}, {{"10.77.0.1"}, 0}};
    for (const auto& answer : answers) {
        // Without this the second round would find the first round's "skip Peer" line and stop
        // waiting at once.
        log.clear();
        services.resolve = [answer](const QString&, const QString&) { return QtFuture::makeReadyFuture(answer); };
        BonjourMultiBrowserController multi(services);
        multi.scan({"_test._tcp"});
        // Liveness stays unknown in this case and gives nothing to wait for, so the log line marks
        // the point where the decision was made.
        ASSERT_TRUE(testsupport::waitUntil(
            [&] { return log.messages("bonjour.probe").contains(QStringLiteral("skip Peer \u2014 no resolved port")); },
            std::chrono::seconds(30)));
        const Entry& entry = *findEntry(multi, "_test._tcp|Peer");
        EXPECT_EQ(entry.ips, answer.ips);
        // The port comes from the resolution alone: the published 4242 is not filled in, while the
        // TXT entries below do come from browsing.
        EXPECT_EQ(entry.port, 0);
        EXPECT_EQ(entry.liveness, Liveness::unknown);
        EXPECT_EQ(entry.txt, (QMap<QString, QString>{{"role", "cam"}, {"v", "1"}}));
        EXPECT_TRUE(log.messages("bonjour.resolve")
                        .contains(QStringLiteral("resolved Peer \u2192 ips=")
                            + (answer.ips.isEmpty() ? "[]" : "[\"10.77.0.1\"]") + " port=0"));
        // The same HeldKnocks serves both rounds, so one knock in either of them would show here.
        EXPECT_TRUE(knocks.promises.empty());
    }
}

TEST(BonjourMultiBrowserController, WithoutADaemonEachTypeSaysSoAndStopClearsEverything)
{
    testsupport::NoSystemBus noBus;
    BonjourMultiBrowserController multi;
    int announced = 0;
    QObject::connect(&multi, &BonjourMultiBrowserController::perTypeStatusChanged, [&] { ++announced; });
    // On a controller that is not scanning, an empty list must not start a scan.
    multi.scan({});
    EXPECT_FALSE(multi.isScanning());
    EXPECT_TRUE(multi.perTypeStatus().isEmpty());

    multi.scan({"_ssh._tcp", "_smb._tcp"});
    // Tells that a scan was asked for, not that it works: it is still true below, when both types
    // have failed.
    EXPECT_TRUE(multi.isScanning());
    EXPECT_EQ(multi.perTypeStatus(),
        (QMap<QString, QString>{
            {"_smb._tcp", QStringLiteral("starting\u2026")}, {"_ssh._tcp", QStringLiteral("starting\u2026")}}));
    // The status map already holds both types, so all_of cannot succeed just because the list is
    // empty.
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto statuses = multi.perTypeStatus().values();
        return std::all_of(statuses.begin(), statuses.end(), [](const QString& s) { return s.startsWith("error: "); });
    }));
    // Longer than the bare prefix, so an actual reason follows it.
    EXPECT_GT(multi.perTypeStatus().value("_ssh._tcp").size(), QString("error: ").size());
    EXPECT_TRUE(multi.isScanning());
    EXPECT_TRUE(multi.entries().isEmpty());

    // An empty list stops the scan like Stop does; nothing of the old browsers comes back.
    announced = 0;
    // The counter was reset just before, so the signal counted next comes from clearing the
    // statuses.
    multi.scan({});
    EXPECT_GT(announced, 0);
    EXPECT_FALSE(multi.isScanning());
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_TRUE(multi.perTypeStatus().isEmpty());
    EXPECT_TRUE(multi.entries().isEmpty());
}

TEST(BonjourMultiBrowserController, KnocksOnAClampedPort)
{
    // Clamped to the range of a port, not cut to 16 bits, which would turn 70000 into 4464 and -1
    // into 65535.
    EXPECT_EQ(BonjourMultiBrowserController::probePort(70000), 65535);
    EXPECT_EQ(BonjourMultiBrowserController::probePort(65535), 65535);
    EXPECT_EQ(BonjourMultiBrowserController::probePort(22), 22);
    EXPECT_EQ(BonjourMultiBrowserController::probePort(-1), 0);
}

struct BrowseLine {
    QString name, txt;
    quint16 port = 0;
};

// The list is also empty when the tool prints nothing, so see that a service is listed before
// waiting for it to disappear.
QList<BrowseLine> avahiBrowse(const QString& type)
{
    QProcess browse;
    browse.start("avahi-browse", {"-rtpk", type});
    browse.waitForFinished(20'000);
    QList<BrowseLine> out;
    for (const QString& line : QString::fromUtf8(browse.readAllStandardOutput()).split('\n')) {
        const QStringList f = line.split(';');
        if (f.size() >= 10 && f[0] == "=")
            out.append({f[3], f.mid(9).join(';'), static_cast<quint16>(f[8].toUInt())});
    }
    return out;
}

TEST(BonjourAdvertiserController, AdvertisesTheTypeOnItsPortAndRestartsThroughStopped)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    BonjourAdvertiserController controller;
    QList<State> seen;
    // changed may be emitted without a new state, so repeats are left out and seen holds the
    // sequence of distinct states.
    QObject::connect(&controller, &BonjourAdvertiserController::changed, [&] {
        if (seen.isEmpty() || seen.last() != controller.state())
            seen << controller.state();
    });
    // No port is given, so the default applies, which the browse below shows to be 9876.
    controller.start("_vrax-cam._tcp");
    // No events have been handled yet: start() itself goes through stopped to starting before it
    // returns, even on a controller that was idle.
    EXPECT_EQ(seen, (QList<State>{State::stopped(), State::starting()}));
    EXPECT_TRUE(controller.isActive());
    EXPECT_EQ(controller.activeType(), "_vrax-cam._tcp");
    EXPECT_TRUE(controller.intendedToAdvertise());
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.state() != State::starting(); }));
    ASSERT_EQ(controller.state(), State::ready()) << controller.state().message.toStdString();
    controller.recoverIfNeeded(); // ready: nothing to do
    EXPECT_EQ(controller.state(), State::ready());

    const QList<BrowseLine> lines = avahiBrowse("_vrax-cam._tcp");
    ASSERT_FALSE(lines.isEmpty());
    for (const BrowseLine& line : lines) {
        // Under this machine's name, on 9876, with exactly the two entries.
        EXPECT_EQ(line.name, QSysInfo::machineHostName());
        EXPECT_EQ(line.port, 9876);
        // avahi-browse puts each TXT entry in double quotes, so four quotes mean exactly two
        // entries.
        EXPECT_EQ(line.txt.count('"'), 4) << line.txt.toStdString();
        EXPECT_TRUE(line.txt.contains("\"role=cam\"")) << line.txt.toStdString();
        EXPECT_TRUE(line.txt.contains("\"v=1\"")) << line.txt.toStdString();
    }

    // Starting another type replaces the first one, passing through stopped.
    seen.clear();
    controller.start("_other._tcp", 9877);
    // Only the first two states are compared, because the order of the restart is the point here.
    // The wait below covers ready.
    EXPECT_EQ(seen.mid(0, 2), (QList<State>{State::stopped(), State::starting()}));
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.state() == State::ready(); }));
    // The replaced service must also be gone from the daemon, not just from the controller.
    EXPECT_TRUE(testsupport::waitUntil([&] { return avahiBrowse("_vrax-cam._tcp").isEmpty(); }));
    ASSERT_FALSE(avahiBrowse("_other._tcp").isEmpty());
    EXPECT_EQ(avahiBrowse("_other._tcp").first().port, 9877);

    controller.stop();
    EXPECT_EQ(controller.state(), State::stopped());
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(controller.activeType());
    EXPECT_FALSE(controller.intendedToAdvertise());
    // stop() withdrew the intent to advertise, so recovering must leave the controller idle.
    controller.recoverIfNeeded();
    EXPECT_FALSE(controller.isActive());
    EXPECT_TRUE(testsupport::waitUntil([&] { return avahiBrowse("_other._tcp").isEmpty(); }));
}

TEST(BonjourAdvertiserController, AFailedFirstStartLeavesNoIntentAndAFailedListenerIsRecovered)
{
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
    BonjourAdvertiserController controller;
    QList<State> seen;
    QObject::connect(&controller, &BonjourAdvertiserController::changed, [&] {
        if (seen.isEmpty() || seen.last() != controller.state())
            seen << controller.state();
    });
    EXPECT_EQ(controller.state(), State::stopped());
    // Nothing was ever started, so there is nothing to recover and not even a changed signal is
    // expected.
    controller.recoverIfNeeded();
    EXPECT_TRUE(seen.isEmpty());
    EXPECT_FALSE(controller.isActive());

    // The port is taken by holder. This failure is known as soon as start() returns, so no wait is
    // needed, unlike a failed announcement.
    controller.start("_vrax-cam._tcp", holder.serverPort());
    EXPECT_EQ(controller.state().kind, State::Kind::failed);
    EXPECT_FALSE(controller.state().message.isEmpty());
    EXPECT_EQ(controller.lastError(), controller.state().message);
    // Nothing is kept of a start that could not listen: no advertiser, no type and no intent,
    // which is why recoverIfNeeded() below does not try again.
    EXPECT_FALSE(controller.isActive());
    EXPECT_FALSE(controller.activeType());
    EXPECT_FALSE(controller.intendedToAdvertise());
    controller.recoverIfNeeded();
    EXPECT_EQ(controller.state().kind, State::Kind::failed);
    EXPECT_FALSE(controller.isActive());

    // The listener stands but the announcement fails: still held, still wanted.
    testsupport::NoSystemBus noBus;
    holder.close();
    // Port 0 lets the system pick a free one, so listening succeeds and only the announcement can
    // fail, for want of a bus.
    controller.start("_vrax-cam._tcp", 0);
    EXPECT_EQ(controller.state(), State::starting());
    // The error left by the failed start above is gone once a new start gets going.
    EXPECT_FALSE(controller.lastError());
    seen.clear();
    controller.recoverIfNeeded(); // starting: nothing to do
    EXPECT_TRUE(seen.isEmpty());
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.state().kind == State::Kind::failed; }));
    // Here the listener was opened before the failure, so advertiser, type and intent are all kept
    // and a later recovery knows what to start.
    EXPECT_TRUE(controller.isActive());
    EXPECT_EQ(controller.activeType(), "_vrax-cam._tcp");
    EXPECT_TRUE(controller.intendedToAdvertise());

    // Coming back to the page starts the last good type again.
    seen.clear();
    controller.recoverIfNeeded();
    // Checked before the comparison, so a recovery that did nothing stops the test here.
    ASSERT_GE(seen.size(), 2);
    EXPECT_EQ(seen.mid(0, 2), (QList<State>{State::stopped(), State::starting()}));
    // The recovery has restarted the advertiser but not yet heard back. The bus is still missing,
    // so it fails again further down.
    EXPECT_EQ(controller.state(), State::starting());
    EXPECT_EQ(controller.activeType(), "_vrax-cam._tcp");
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.state().kind == State::Kind::failed; }));
    controller.stop();
    // The last state before stop() was failed, yet nothing restarts: the intent decides, and
    // stop() has cleared it.
    controller.recoverIfNeeded();
    EXPECT_EQ(controller.state(), State::stopped());
}

TEST(BonjourAdvertiserController, ADaemonThatGoesAwayLeavesAFailureThatSaysDefunct)
{
    RUN_IN_AVAHI_NAMESPACE_HERE();
    BonjourAdvertiserController controller;
    controller.start("_vrax-cam._tcp");
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.state() == State::ready(); }));
    // The namespace's own daemon, started for this test, by the id it wrote down.
    QFile pidFile("/run/avahi-daemon/pid");
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
    // toInt() gives 0 when the file holds no number, which the next check catches.
    const pid_t daemon = static_cast<pid_t>(pidFile.readAll().trimmed().toInt());
    // Guards the kill: 0 would signal the test's own process group, a negative id a group or
    // everything, and 1 the init process.
    ASSERT_GT(daemon, 1);
    ASSERT_EQ(::kill(daemon, SIGTERM), 0);
    // The announcement was ready before, so this failure has to be noticed while the service is
    // running.
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller.state().kind == State::Kind::failed; }));
    EXPECT_TRUE(controller.state().message.contains("defunct")) << controller.state().message.toStdString();
    // Losing the daemon counts as a failed announcement, not as a stop: the listener and the
    // intent remain.
    EXPECT_TRUE(controller.isActive());
    EXPECT_TRUE(controller.intendedToAdvertise());
}

} // namespace
