// The one-shot address resolver: its edge cases with a lookup the test
// drives, and real resolutions against an avahi-daemon in a namespace.
#include "netservices/bonjour/BonjourAddressResolver.h"

#include "support/AvahiNamespace.h"
#include "support/TestSupport.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

namespace {

using Result = BonjourAddressResolver::Result;

// Packs a dotted address into the raw bytes of a sockaddr_in, the form in which lookup reports
// reach the resolver. The port is stored in network byte order.
QByteArray ipv4(const char* text, quint16 port = 0)
{
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, text, &in.sin_addr);
    return QByteArray(reinterpret_cast<const char*>(&in), sizeof in);
}

// Like ipv4, but scope is an interface index as if_nametoindex returns it. With 0 the address has
// no zone, so its text carries no % suffix.
QByteArray ipv6(const char* text, uint32_t scope = 0)
{
    sockaddr_in6 in6{};
    in6.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &in6.sin6_addr);
    in6.sin6_scope_id = scope;
    return QByteArray(reinterpret_cast<const char*>(&in6), sizeof in6);
}

TEST(BonjourAddressResolver, NormalisesTheTypeWithOneTrailingDot)
{
    EXPECT_EQ(BonjourAddressResolver::normalizedType("_ssh._tcp"), "_ssh._tcp.");
    EXPECT_EQ(BonjourAddressResolver::normalizedType("_ssh._tcp."), "_ssh._tcp.");
    // An empty type still gets its dot, so the result ends in one whatever comes in.
    EXPECT_EQ(BonjourAddressResolver::normalizedType(""), ".");
}

TEST(BonjourAddressResolver, RendersSocketAddressesAsNumericText)
{
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr({}), QStringList{});
    // Port 22 is in the bytes but not in the text: the port travels separately in the Result.
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr(ipv4("10.0.0.2", 22)), QStringList{"10.0.0.2"});
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr(ipv6("2001:db8::5")), QStringList{"2001:db8::5"});
    // A link-local address keeps the interface it was seen on.
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr(ipv6("fe80::1", if_nametoindex("lo"))), QStringList{"fe80::1%lo"});
    // Too short for its family, an unknown family, too long: nothing.
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr(ipv4("10.0.0.2").left(4)), QStringList{});
    // The bytes keep the size of a valid IPv4 address and only the family is overwritten, in the
    // first two bytes, so the size check alone cannot reject it.
    QByteArray unknown = ipv4("10.0.0.2");
    unknown[0] = 99;
    unknown[1] = 0;
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr(unknown), QStringList{});
    // Each byte is 2, so the family reads as 0x0202, which is 514, and the length is far beyond
    // any socket address.
    EXPECT_EQ(BonjourAddressResolver::ipFromSockaddr(QByteArray(4096, '\x02')), QStringList{});
}

/// A resolver whose lookup only records what it was asked; the test reports.
struct DrivenResolver {
    // Declared before the resolver, so the list exists before the lookup can append to it and
    // outlives the resolver.
    QList<BonjourAddressResolver::Query> asked;
    // The lookup captures this, so a DrivenResolver has to stay where it was built.
    BonjourAddressResolver resolver{
        [this](BonjourAddressResolver&, const BonjourAddressResolver::Query& query) { asked.append(query); }};
};

TEST(BonjourAddressResolver, TheFirstReportAnswersOnceWithSortedUniqueAddresses)
{
    DrivenResolver driven;
    // Thirty seconds keeps the time-out out of the way, so that the reports below are what ends
    // the future.
    QFuture<Result> future = driven.resolver.run("Studio", "_ssh._tcp", "local.", 30);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !driven.asked.isEmpty(); }));
    EXPECT_EQ(driven.asked.first().name, "Studio");
    EXPECT_EQ(driven.asked.first().type, "_ssh._tcp.");
    EXPECT_EQ(driven.asked.first().domain, "local.");
    EXPECT_FALSE(future.isFinished());

    // Connected before the first report, so an extra finished signal from any of the four reports
    // would be counted.
    int answers = 0;
    QObject::connect(&driven.resolver, &BonjourAddressResolver::finished, [&] { ++answers; });
    driven.resolver.didResolveAddress(
        {ipv4("192.168.1.4"), ipv6("2001:db8::5"), ipv4("10.0.0.2"), ipv4("192.168.1.4"), QByteArray("junk")}, 2222);
    driven.resolver.didResolveAddress({ipv4("172.16.0.9")}, 1);
    driven.resolver.didStop();
    driven.resolver.didNotResolve();
    ASSERT_TRUE(future.isFinished());
    EXPECT_EQ(future.resultCount(), 1);
    // Plain string order: "10..." before "192..." before "2001...".
    EXPECT_EQ(future.result(), (Result{{"10.0.0.2", "192.168.1.4", "2001:db8::5"}, 2222}));
    EXPECT_EQ(answers, 1);
}

TEST(BonjourAddressResolver, EveryFailureIsTheEmptyResult)
{
    // Three ways for a lookup to end without an address. The last one reports success with an
    // empty list, which must look the same to the caller.
    const std::function<void(BonjourAddressResolver&)> reports[]{
        [](BonjourAddressResolver& r) { r.didNotResolve(); },
        [](BonjourAddressResolver& r) { r.didStop(); },
        [](BonjourAddressResolver& r) { r.didResolveAddress({}, 0); },
    };
    for (const auto& report : reports) {
        DrivenResolver driven;
        QFuture<Result> future = driven.resolver.run("Studio", "_ssh._tcp.", "local.", 30);
        ASSERT_TRUE(testsupport::waitUntil([&] { return !driven.asked.isEmpty(); }));
        EXPECT_EQ(driven.asked.first().type, "_ssh._tcp.");
        report(driven.resolver);
        // No events are handled between the report and this check, so the report itself has to
        // finish the future.
        ASSERT_TRUE(future.isFinished());
        EXPECT_EQ(future.result(), Result{});
    }

    // Nobody answers: the time-out ends it empty.
    DrivenResolver silent;
    QFuture<Result> timedOut = silent.resolver.run("Studio", "_ssh._tcp", "local.", 0.05);
    ASSERT_TRUE(testsupport::waitUntil([&] { return timedOut.isFinished(); }));
    EXPECT_EQ(timedOut.result(), Result{});

    // A resolver that goes away answers whoever still waits.
    QFuture<Result> orphaned;
    {
        // Destroyed at the end of this block while the future lives on. The destructor has to
        // finish it, as no event loop runs before the check below.
        DrivenResolver gone;
        orphaned = gone.resolver.run("Studio", "_ssh._tcp", "local.", 30);
    }
    ASSERT_TRUE(orphaned.isFinished());
    EXPECT_EQ(orphaned.result(), Result{});
}

TEST(BonjourAddressResolver, WithoutADaemonAnswersEmptyAtOnce)
{
    testsupport::NoSystemBus noBus;
    QFuture<Result> future = BonjourAddressResolver::resolve("Studio", "_ssh._tcp", "local.", 30);
    ASSERT_TRUE(testsupport::waitUntil([&] { return future.isFinished(); }));
    EXPECT_EQ(future.result(), Result{});
}

TEST(BonjourAddressResolver, ResolvesAPublishedServiceAndAnswersEmptyForAMissingOne)
{
    RUN_IN_AVAHI_NAMESPACE(QUORVEX_AVAHI_NETNS_SCRIPT);
    QProcess publish;
    publish.start("avahi-publish", {"-s", "Studio \u2019s Mac", "_ssh._tcp", "2222", "k=v"});
    ASSERT_TRUE(publish.waitForStarted());
    Result found;
    ASSERT_TRUE(testsupport::waitUntil(
        [&] {
            // A resolution begun before the daemon has announced the service may come back empty,
            // so each round starts a new one until an address appears.
            QFuture<Result> future = BonjourAddressResolver::resolve("Studio \u2019s Mac", "_ssh._tcp");
            if (!testsupport::waitUntil([&] { return future.isFinished(); }))
                return false;
            found = future.result();
            return !found.ips.isEmpty();
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(found.port, 2222);
    for (const QString& ip : found.ips)
        EXPECT_TRUE(ip.startsWith("10.77.0.")) << ip.toStdString();

    // Nobody publishes this name, so the short time-out bounds the wait to about a second.
    QFuture<Result> missing = BonjourAddressResolver::resolve("Nobody", "_ssh._tcp", "local.", 1.0);
    ASSERT_TRUE(testsupport::waitUntil([&] { return missing.isFinished(); }));
    EXPECT_EQ(missing.result(), Result{});
}

} // namespace
