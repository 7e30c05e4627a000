/*
 * Probes real sockets on the loopback address and checks both the verdict and the log lines left
 * behind. The TCP tests set a listening port, a refused port and a name that cannot resolve
 * against each other; the HTTP test runs a small server that answers with a chosen status. Every
 * probe returns a future, which await() turns into true, false or no answer. Servers are bound
 * before the probe starts, because the port number comes from the system.
 */
#include "netservices/HostReachability.h"

#include "support/LogCapture.h"
#include "support/TestSupport.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// An empty result means the wait ran out. It equals neither true nor false, so a probe that hangs
// fails a test that expects "dead" as well as one that expects "alive". The wait comes first
// because result() would block on an unfinished future.
std::optional<bool> await(QFuture<bool> future)
{
    if (!testsupport::waitUntil([&] { return future.isFinished(); }))
        return std::nullopt;
    return future.result();
}

// Port 0 lets the system pick a free port. The number is read before the local server is
// destroyed, and its destruction ends the listening, so a connection to that port is refused.
quint16 closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort(); // closed again when it goes
}

TEST(HostReachability, ListeningPortIsAliveWithOneVerdict)
{
    ptptest::LogCapture log;
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    const QString label = QStringLiteral("127.0.0.1:") + QString::number(server.serverPort());
    // Started before the probe, so 400 ms on this clock lie past the probe's own 300 ms time-out,
    // with some room for the time between the two starts.
    QElapsedTimer sinceStart;
    sinceStart.start();
    EXPECT_EQ(await(HostReachability::probeTCP(QStringLiteral("127.0.0.1"), server.serverPort(), 0.3)), true);
    const QStringList lines = log.messages(QStringLiteral("host.reach"));
    ASSERT_FALSE(lines.isEmpty());
    EXPECT_EQ(lines.first(), QStringLiteral("probe start \u2192 ") + label + QStringLiteral(" (timeout 0.3s)"));
    EXPECT_TRUE(lines.contains(QStringLiteral("state ") + label + QStringLiteral(" \u2192 preparing")));
    // The elapsed milliseconds vary from run to run, hence a pattern; the label is escaped because
    // its dots would otherwise match any character.
    EXPECT_TRUE(QRegularExpression(
        QStringLiteral("^probe ALIVE ") + QRegularExpression::escape(label) + QStringLiteral(" \u2014 ready, \\d+ms$"))
                    .match(lines.last())
                    .hasMatch())
        << lines.last().toStdString();
    // The time-out fires later and must find the probe settled: once its moment has come and gone.
    ASSERT_TRUE(testsupport::waitUntil([&] { return sinceStart.hasExpired(400); }));
    ASSERT_TRUE(testsupport::handlePostedEvents());
    // Two lines are the start and the ALIVE verdict. A time-out that reported again would make it
    // three; the "state" lines do not contain "probe ".
    EXPECT_EQ(log.messages(QStringLiteral("host.reach")).filter(QStringLiteral("probe ")).size(), 2);
}

TEST(HostReachability, ClosedPortIsDeadAtOnceNotAtTheTimeout)
{
    ptptest::LogCapture log;
    const quint16 port = closedPort();
    QElapsedTimer took;
    took.start();
    EXPECT_EQ(await(HostReachability::probeTCP(QStringLiteral("127.0.0.1"), port, 30.0)), false);
    // The bound lies far below the 30 s time-out, so a verdict within it can only come from the
    // refusal itself.
    EXPECT_LT(took.elapsed(), 5000);
    const QString verdict = log.messages(QStringLiteral("host.reach")).last();
    EXPECT_TRUE(verdict.startsWith(QStringLiteral("probe DEAD  127.0.0.1:") + QString::number(port)
        + QStringLiteral(" \u2014 failed: Connection refused, ")))
        << verdict.toStdString();
}

TEST(HostReachability, UnresolvableNameIsDead)
{
    // The top-level domain "invalid" is reserved and has no hosts, so the lookup fails on a
    // network with working DNS too.
    EXPECT_EQ(await(HostReachability::probeTCP(QStringLiteral("no-such-host.invalid"), 22, 3.0)), false);
}

/// Answers every request with one fixed status and remembers the request line.
class StatusServer : public QTcpServer {
public:
    explicit StatusServer(int status)
    {
        listen(QHostAddress::LocalHost, 0);
        // The status is captured by value because the lambda runs long after the constructor has
        // returned.
        connect(this, &QTcpServer::newConnection, this, [this, status] {
            QTcpSocket* socket = nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket, status] {
                requestLine = socket->readLine().trimmed();
                socket->write("HTTP/1.1 " + QByteArray::number(status)
                    + " X\r\nLocation: /elsewhere\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
                socket->disconnectFromHost();
            });
        });
    }
    QByteArray requestLine;
};

TEST(HostReachability, HttpProbeJudgesTheStatusItself)
{
    // 399 and 404 stand on either side of the border at 400. The 301 reply carries a Location
    // header, yet it must count as alive by itself: a followed redirect would replace the
    // remembered request line with one for /elsewhere.
    for (const auto& [status, alive] : {std::pair{200, true}, {301, true}, {399, true}, {404, false}, {500, false}}) {
        StatusServer server(status);
        EXPECT_EQ(await(HostReachability::probeHTTP(
                      QStringLiteral("127.0.0.1"), server.serverPort(), QStringLiteral("health"))),
            alive)
            << status;
        EXPECT_EQ(server.requestLine, "GET /health HTTP/1.1");
    }
    EXPECT_EQ(await(HostReachability::probeHTTP(QStringLiteral("127.0.0.1"), closedPort())), false);
}

} // namespace
