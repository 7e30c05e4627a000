/*
 * Drives HttpPostSender against servers on the loopback address and checks what reaches them, what
 * the sender reports and when a connection is used again. Posted turns the sender's signals into
 * plain fields, starts the post and waits for its result; PooledPost adds a body of its own and a
 * shared HttpConnectionPool. RawPeer and HttpPeer answer from Qt's event loop, so their handlers
 * run while a test waits. Peers are declared ahead of the pools and posts that use them and so
 * outlive them.
 */
#include "upload/HttpPostSender.h"
#include "support/TestSupport.h"
#include "upload/UploadRequest.h"

#include "PacedPeer.h"
#include "ServiceStub.h"

#include <QBuffer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <sys/ioctl.h>

using namespace std::chrono_literals;

namespace {

// Runs one post and keeps what the sender reported. The slots hold this object's address, so it
// must stay where it was built. The body and the pool are borrowed and have to outlive it.
struct Posted {
    std::unique_ptr<HttpPostSender> sender = std::make_unique<HttpPostSender>();
    std::optional<HttpPostSender::Result> result;
    qint64 lastProgress = 0;

    // Both signals are connected before post() is called, so a result reported from inside that
    // call is caught too. The default stall timeout of 10 s lies below the 20 s of wait(), so a
    // silent peer shows up as a timed-out result rather than as a failed wait.
    Posted(const QUrl& url, QIODevice* body, std::chrono::milliseconds idle = 10s, HttpConnectionPool* pool = nullptr)
    {
        sender->setStallTimeout(idle);
        QObject::connect(
            sender.get(), &HttpPostSender::finished, [this](const HttpPostSender::Result& r) { result = r; });
        // Progress may repeat a value but not fall, even when a body is sent again from its start
        // over a new connection.
        QObject::connect(sender.get(), &HttpPostSender::progress, [this](qint64 sent, qint64) {
            EXPECT_GE(sent, lastProgress);
            lastProgress = sent;
        });
        sender->post(url, "multipart/form-data; boundary=Boundary-T", body, pool);
    }
    // Gives up after 20 s and returns false; result may be dereferenced only after it returned
    // true.
    bool wait()
    {
        return testsupport::waitUntil([this] { return result.has_value(); }, 20s);
    }
};

// Makes bytes that follow from their position: 0, 16, 32, 49 for the first four, repeating after
// 2048. Neighbours differ by 16 or 17 modulo 256, so neither a CR LF pair nor a double dash occurs
// inside, and a peer can take a double dash with a line break as the end of the body.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 131) >> 3);
    return bytes;
}

// A peer that reads what comes and answers by the given rule; it stops
// reading when the rule says false.
struct RawPeer {
    QTcpServer server;
    // Gathered across connections; the rule sees all of it on each call, not just the newest
    // piece.
    QByteArray received;
    bool reading = true;

    explicit RawPeer(std::function<bool(QTcpSocket&, const QByteArray&)> onData)
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this, onData] {
            QTcpSocket* socket = server.nextPendingConnection();
            QObject::connect(socket, &QTcpSocket::readyRead, [this, socket, onData] {
                if (!reading)
                    return;
                received += socket->readAll();
                reading = onData(*socket, received);
                // Not reading is not enough, as Qt would go on moving data from the system into
                // its own unlimited buffer. With that cut to one byte the system's buffer fills up
                // and the sender is held back.
                if (!reading)
                    socket->setReadBufferSize(1);
            });
        });
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort())); }
};

} // namespace

// Posts the same body once with QNetworkAccessManager and once with HttpPostSender, then compares
// the two requests as the stub recorded them. Header order is left free; path, body and the set of
// headers have to agree.
TEST(HttpPostSender, SendsWhatQtsOwnClientSendsButNoCodingItCannotRead)
{
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    ASSERT_TRUE(stub.isListening());
    const QString photo = dir.filePath("ma 1.jpg");
    QFile f(photo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\xFF\xD8" + pattern(5 * 1024 * 1024 + 3) + "\xFF\xD9");
    f.close();
    const QString boundary = "Boundary-T";
    auto made = UploadRequest::photoBody(photo, {{"code", "AB12"}}, boundary);
    ASSERT_TRUE(made.has_value());
    auto body = std::make_unique<UploadRequest::BodyReader>(*made);
    ASSERT_TRUE(body->open(QIODevice::ReadOnly));
    const QUrl url(stub.url("/upload?event=a%20b"));

    QNetworkAccessManager network;
    network.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, UploadRequest::contentType(boundary));
    QNetworkReply* reply = network.post(request, body.get());
    QSignalSpy qtFinished(reply, &QNetworkReply::finished);
    ASSERT_TRUE(qtFinished.wait(20000));
    reply->deleteLater();
    // The first client read the body to its end; without the rewind the second post would start
    // there.
    ASSERT_TRUE(body->seek(0));

    Posted ours(url, body.get());
    ASSERT_TRUE(ours.wait());
    ASSERT_TRUE(ours.result->error.isEmpty()) << ours.result->error.toStdString();
    EXPECT_EQ(ours.result->status, 200);
    EXPECT_EQ(ours.result->body, "<result><status>ok</status></result>");
    EXPECT_EQ(ours.lastProgress, body->size());

    ASSERT_EQ(stub.requestCount("/upload"), 2);
    const ServiceStub::Request& qt = stub.requests()[0];
    const ServiceStub::Request& sent = stub.requests()[1];
    EXPECT_EQ(sent.method, "POST");
    EXPECT_EQ(sent.path, "/upload?event=a%20b");
    EXPECT_EQ(sent.path, qt.path);
    EXPECT_EQ(sent.body, qt.body);
    auto ourHeaders = sent.headers;
    auto qtHeaders = qt.headers;
    // Taken out of Qt's list alone, so the comparison fails if the sender sends an Accept-Encoding
    // of its own.
    qtHeaders.removeIf([](const auto& h) { return h.first.compare("Accept-Encoding", Qt::CaseInsensitive) == 0; });
    std::ranges::sort(ourHeaders);
    std::ranges::sort(qtHeaders);
    EXPECT_EQ(ourHeaders, qtHeaders);
    EXPECT_EQ(sent.head().left(sent.head().indexOf("\r\n")), "POST /upload?event=a%20b HTTP/1.1");
    // Each header line ends in one line break, the request line adds another and the blank line
    // the last, hence the 2. The length of 7 is not the real one but does not change the number of
    // lines.
    EXPECT_EQ(HttpPostSender::requestHead(url, UploadRequest::contentType(boundary), 7).count("\r\n"),
        sent.headers.size() + 2);
}

TEST(HttpPostSender, AnAnswerBeforeTheWholeBodyEndsThePost)
{
    // A refusal that comes while megabytes are still on their way, from a
    // peer that reads no more: the answer counts, the rest is not sent.
    RawPeer peer([&](QTcpSocket& socket, const QByteArray& received) {
        if (!received.contains("\r\n\r\n"))
            return true;
        socket.write("HTTP/1.1 413 Payload Too Large\r\nContent-Length: 8\r\n\r\ntoo big!");
        return false;
    });
    // 64 MiB is far more than the sockets' buffers take, so the sender is still in the middle of
    // the body when the answer arrives.
    QByteArray big = pattern(64 * 1024 * 1024);
    QBuffer body(&big);
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    Posted posted(peer.url(), &body);
    ASSERT_TRUE(posted.wait());
    // A refusal is an answer and no transport error: error stays empty and status carries the 413.
    EXPECT_TRUE(posted.result->error.isEmpty()) << posted.result->error.toStdString();
    EXPECT_EQ(posted.result->status, 413);
    EXPECT_EQ(posted.result->body, "too big!");
    EXPECT_LT(posted.lastProgress, big.size());
}

// A stop closes the connection: what the system was handed still goes out,
// however little of it the peer acknowledged, so a request handed over whole
// reaches the peer whole; one not handed over whole never does.
TEST(HttpPostSender, AStoppedRequestReachesThePeerWholeOnlyWhenTheSystemHadAllOfIt)
{
    // The test counts on 200 KiB fitting into what the two systems buffer and on 32 MiB (32 << 20,
    // or 33554432 bytes) not fitting.
    struct Case {
        qsizetype bodySize;
        bool handedOverWhole;
    };
    // The peer takes no byte until the stop: its small window holds little,
    // the sender's system the rest as far as it has room.
    for (const Case c : {Case{200 * 1024, true}, Case{32 << 20, false}}) {
        SCOPED_TRACE(c.bodySize);
        std::atomic<bool> release{false};
        PacedPeer peer([&](int) { return PacedPeer::Conduct{.readsAtMost = 0, .readsOnWhen = &release}; });
        ASSERT_TRUE(peer.isListening());
        QByteArray bytes = "--Boundary-T\r\n" + pattern(c.bodySize) + "\r\n--Boundary-T--\r\n";
        QBuffer body(&bytes);
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        const qint64 request
            = HttpPostSender::requestHead(peer.url(), "multipart/form-data; boundary=Boundary-T", bytes.size()).size()
            + bytes.size();
        Posted posted(peer.url(), &body);
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                // The small request has to be handed over entirely; for the large one it is enough
                // that sending has begun, so that less than the whole request is left.
                const qint64 left = posted.sender->requestBytesNotHandedOver();
                return c.handedOverWhole ? left == 0 : left < request;
            },
            20s));
        // Handing over and progress are different measures: with nothing left to hand over, the
        // small body still must not count as fully sent, because the peer has read nothing.
        EXPECT_LT(posted.lastProgress, bytes.size()) << "the peer acknowledged it all";
        posted.sender->abort();
        // Released only after abort(), so that the peer reads what the system held at the stop.
        release = true;
        ASSERT_TRUE(testsupport::waitUntil([&] { return peer.closedByTheOtherSide() == 1; }, 20s));
        EXPECT_EQ(peer.bodies(), c.handedOverWhole ? QList<QByteArray>{bytes} : QList<QByteArray>{});
        EXPECT_FALSE(posted.result.has_value());
    }
}

// Each way of losing the peer must give its own error over a single connection. A second
// connection would mean that the sender repeats the post by itself, although the server may
// already have taken the first.
TEST(HttpPostSender, TransportFailuresAreReportedNotRetried)
{
    struct Case {
        const char* what;
        QByteArray answer; // written once the request's head arrived; empty: none
        bool close;
        QString error;
        bool timedOut;
    };
    // The mail server's line fails although the connection stays open, because it is no HTTP
    // status line. Silence is the one row that ends by the stall timeout, which the test sets to
    // 500 ms.
    const Case cases[] = {
        {"closed without an answer", {}, true, "before an answer came", false},
        {"closed inside the answer", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\npart", true,
            "before the whole answer", false},
        {"no HTTP", "220 smtp.example ESMTP\r\n", false, "Invalid response from server", false},
        {"silence", {}, false, "The request timed out.", true},
    };
    for (const Case& c : cases) {
        int connections = 0;
        RawPeer peer([&](QTcpSocket& socket, const QByteArray& received) {
            if (!received.endsWith("--\r\n"))
                return true; // the whole body first
            if (!c.answer.isEmpty())
                socket.write(c.answer);
            if (c.close)
                socket.disconnectFromHost();
            return true;
        });
        QObject::connect(&peer.server, &QTcpServer::newConnection, [&] { ++connections; });
        QByteArray bytes = "--Boundary-T\r\n" + pattern(300000) + "\r\n--Boundary-T--\r\n";
        QBuffer body(&bytes);
        ASSERT_TRUE(body.open(QIODevice::ReadOnly));
        Posted posted(peer.url(), &body, 500ms);
        ASSERT_TRUE(posted.wait()) << c.what;
        EXPECT_TRUE(posted.result->error.contains(c.error)) << c.what << ": " << posted.result->error.toStdString();
        EXPECT_EQ(posted.result->timedOut, c.timedOut) << c.what;
        // The server side may still take a connection made during the post: none but the first comes.
        EXPECT_FALSE(testsupport::waitUntil([&] { return connections > 1; }, 200ms)) << c.what;
        EXPECT_EQ(connections, 1) << c.what;
    }

    // Nobody listens there.
    QTcpServer closed;
    // Listening and closing again yields a port that was free a moment ago, so the connection is
    // refused.
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    QByteArray bytes = "x";
    QBuffer body(&bytes);
    ASSERT_TRUE(body.open(QIODevice::ReadOnly));
    Posted refused(QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(port)), &body);
    ASSERT_TRUE(refused.wait());
    EXPECT_FALSE(refused.result->error.isEmpty());
    EXPECT_EQ(refused.result->status, -1);

    for (const QString& url : {QStringLiteral("ftp://127.0.0.1/upload"), QStringLiteral("file:///tmp/x")}) {
        Posted unsupported{QUrl(url), &body};
        ASSERT_TRUE(unsupported.wait());
        EXPECT_TRUE(unsupported.result->error.startsWith("Cannot post to")) << url.toStdString();
    }
}

// Three posts go to the same server: with its certificate unknown, with it trusted but under
// another host name, and with both right. The first two must fail before a byte of the request
// gets through.
TEST(HttpPostSender, HttpsChecksTheCertificateAndTheHostName)
{
    if (!QSslSocket::supportsSsl())
        GTEST_SKIP() << "no TLS backend";
    const QSslCertificate certificate(testsupport::readFixture("tls/localhost.crt"));
    const QSslKey key(testsupport::readFixture("tls/localhost.key"), QSsl::Rsa);
    ASSERT_FALSE(certificate.isNull());
    ASSERT_FALSE(key.isNull());

    QSslServer server;
    QSslConfiguration serverSide = QSslConfiguration::defaultConfiguration();
    serverSide.setLocalCertificate(certificate);
    serverSide.setPrivateKey(key);
    serverSide.setPeerVerifyMode(QSslSocket::VerifyNone);
    server.setSslConfiguration(serverSide);
    QByteArray received;
    // This signal comes once a connection is in the queue, which for QSslServer is after the
    // handshake; on newConnection the queue could still be empty.
    QObject::connect(&server, &QTcpServer::pendingConnectionAvailable, [&] {
        QTcpSocket* socket = server.nextPendingConnection();
        QObject::connect(socket, &QTcpSocket::readyRead, [&, socket] {
            received += socket->readAll();
            if (received.endsWith("--\r\n"))
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        });
    });
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    // Clears received first, so afterwards it holds what this one post delivered. The body is
    // declared before the Posted that reads it and is therefore destroyed after it.
    const auto post = [&](const QString& host) {
        received.clear();
        QByteArray bytes = "--Boundary-T\r\nphoto\r\n--Boundary-T--\r\n";
        QBuffer body(&bytes);
        body.open(QIODevice::ReadOnly);
        Posted posted(QUrl(QStringLiteral("https://%1:%2/upload").arg(host).arg(server.serverPort())), &body);
        EXPECT_TRUE(posted.wait());
        return posted.result.value_or(HttpPostSender::Result{});
    };

    // Not trusted: nothing of the request leaves.
    const HttpPostSender::Result untrusted = post("localhost");
    EXPECT_EQ(untrusted.status, -1);
    EXPECT_FALSE(untrusted.error.isEmpty());
    EXPECT_TRUE(received.isEmpty());

    // The default configuration belongs to the whole process, and the sender takes its trusted
    // certificates from it. It is put back before the results are checked, so that later tests do
    // not trust this certificate.
    const QSslConfiguration before = QSslConfiguration::defaultConfiguration();
    QSslConfiguration trusting = before;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    const HttpPostSender::Result otherName = post("127.0.0.1");
    // Copied because the next post clears received.
    const QByteArray receivedForOtherName = received;
    const HttpPostSender::Result trusted = post("localhost");
    QSslConfiguration::setDefaultConfiguration(before);

    EXPECT_EQ(otherName.status, -1);
    EXPECT_FALSE(otherName.error.isEmpty());
    EXPECT_TRUE(receivedForOtherName.isEmpty());
    EXPECT_EQ(trusted.status, 200) << trusted.error.toStdString();
    EXPECT_EQ(trusted.body, "ok");
    EXPECT_TRUE(received.startsWith("POST /upload HTTP/1.1\r\n"));
}

namespace {

// A peer that reads whole requests (head and a Content-Length body) on every
// connection. `onHead` runs once a request's head is in, `onRequest` once it is
// whole; each says what to write back, and whether to close the connection
// after (or, from `onHead`, at once).
struct HttpPeer {
    struct Reply {
        QByteArray bytes;
        bool close = false;
    };
    QTcpServer server;
    int connections = 0;
    // A request's place in this list is the number both callbacks get, counted across connections.
    QList<QByteArray> bodies; // of the whole requests, in the order they came
    std::function<std::optional<Reply>(int request)> onHead = [](int) { return std::nullopt; };
    // Has to be set before the first request is whole, as calling an empty std::function throws.
    std::function<Reply(int request)> onRequest;

    HttpPeer()
    {
        server.listen(QHostAddress::LocalHost);
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                ++connections;
                auto buffer = std::make_shared<QByteArray>();
                auto headSeen = std::make_shared<bool>(false);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer, headSeen] {
                    *buffer += socket->readAll();
                    // Goes round again while the buffer may hold another request. A reply that
                    // closes the socket takes it out of the connected state, which ends the loop.
                    while (socket->state() == QAbstractSocket::ConnectedState) {
                        const qsizetype end = buffer->indexOf("\r\n\r\n");
                        if (end < 0)
                            return;
                        // A large body passes here with each of its pieces; the flag lets onHead
                        // run once per request. After a reply that keeps the connection, the next
                        // round finds the flag set and goes on to the body.
                        if (!std::exchange(*headSeen, true)) {
                            if (const auto reply = onHead(int(bodies.size()))) {
                                handle(*socket, *reply);
                                continue;
                            }
                        }
                        const QByteArray head = buffer->left(end).toLower();
                        const qsizetype at = head.indexOf("content-length:");
                        // The 15 is the length of the searched name with its colon:
                        // "content-length: 300000" gives 300000. A request without the header has
                        // length 0.
                        const qint64 length
                            = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
                        // The 4 is the blank line after the head. Until the body is there too, the
                        // bytes stay buffered for the next call.
                        if (buffer->size() < end + 4 + length)
                            return;
                        bodies.append(buffer->mid(end + 4, length));
                        // Takes away just this request, so the start of a following one is kept.
                        buffer->remove(0, end + 4 + length);
                        *headSeen = false;
                        handle(*socket, onRequest(int(bodies.size()) - 1));
                    }
                });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }
    void handle(QTcpSocket& socket, const Reply& reply)
    {
        // disconnectFromHost() still sends what was written before it closes. Empty bytes with
        // close set hang up without a word.
        socket.write(reply.bytes);
        if (reply.close)
            socket.disconnectFromHost();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort())); }
};

// Bundles a post with the body it sends. Members are destroyed in reverse order, so the post is
// gone before the buffer and the bytes it reads. The optional delays the post until the
// constructor has opened the body, and emplace builds it in place because its slots hold its
// address.
struct PooledPost {
    QByteArray bytes;
    QBuffer body{&bytes};
    std::optional<Posted> posted;
    PooledPost(const QUrl& url, QByteArray content, HttpConnectionPool& pool)
        : bytes(std::move(content))
    {
        body.open(QIODevice::ReadOnly);
        posted.emplace(url, &body, 10s, &pool);
    }
};

} // namespace

TEST(HttpPostSender, KeepsTheConnectionForTheNextPostOnlyWhereTheAnswerAllows)
{
    struct Case {
        const char* what;
        QByteArray answer;
        bool peerCloses;
        int connections; // for two posts
    };
    // A connection can serve again when the answer's end is known without a close and the version
    // or the Connection header keeps it: HTTP/1.1 does so by default, HTTP/1.0 only on keep-alive.
    // Bytes beyond the answer rule it out as well, because the next post would read them as its
    // own answer.
    const Case cases[] = {
        {"HTTP/1.1 with a length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 1},
        {"HTTP/1.1 chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", false, 1},
        {"HTTP/1.0 asking for keep-alive", "HTTP/1.0 200 OK\r\nConnection: keep-alive\r\nContent-Length: 2\r\n\r\nok",
            false, 1},
        {"Connection: close", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", true, 2},
        {"Connection: close, the peer keeping it",
            "HTTP/1.1 200 OK\r\nConnection: Close\r\nContent-Length: 2\r\n\r\nok", false, 2},
        {"HTTP/1.0 plain", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", false, 2},
        {"a body up to the close", "HTTP/1.1 200 OK\r\n\r\nok", true, 2},
        {"bytes after the answer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokHTTP/1.1 200 OK\r\n\r\n", false, 2},
        {"closed by the peer after a length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", true, 2},
    };
    for (const Case& c : cases) {
        HttpPeer peer;
        peer.onRequest = [&](int) { return HttpPeer::Reply{c.answer, c.peerCloses}; };
        // Lives across both posts but not across cases, so each case starts without a kept
        // connection.
        HttpConnectionPool pool;
        for (int i = 0; i < 2; ++i) {
            PooledPost post(peer.url(), "--Boundary-T\r\n" + pattern(300000 + i) + "\r\n--Boundary-T--\r\n", pool);
            ASSERT_TRUE(post.posted->wait()) << c.what;
            EXPECT_EQ(post.posted->result->status, 200) << c.what << ": " << post.posted->result->error.toStdString();
            EXPECT_EQ(post.posted->result->body, "ok") << c.what;
            EXPECT_EQ(post.posted->result->reusedConnection, i == 1 && c.connections == 1) << c.what;
            // The peer's close reaches the kept connection before the next post.
            testsupport::waitUntil([] { return false; }, 50ms);
        }
        EXPECT_EQ(peer.connections, c.connections) << c.what;
        ASSERT_EQ(peer.bodies.size(), 2) << c.what;
        // The 32 is the framing: 14 bytes for the opening boundary line and 18 for the closing one
        // with its line breaks. With the 300001 of the second body that makes 300033.
        EXPECT_EQ(peer.bodies[1].size(), 300000 + 1 + 32) << c.what;
    }
}

TEST(HttpPostSender, AConnectionIsKeptOnlySoLong)
{
    HttpPeer peer;
    peer.onRequest = [](int) { return HttpPeer::Reply{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", false}; };
    HttpConnectionPool pool;
    pool.setKeepFor(1s);
    const auto postOnce = [&] {
        PooledPost post(peer.url(), "photo", pool);
        EXPECT_TRUE(post.posted->wait());
        return post.posted->result.value_or(HttpPostSender::Result{});
    };
    EXPECT_EQ(postOnce().status, 200);
    EXPECT_TRUE(postOnce().reusedConnection);
    EXPECT_EQ(peer.connections, 1);
    // Unused for longer than it is kept: closed, and the next post makes its own.
    QTcpSocket* kept = nullptr;
    for (QTcpSocket* socket : peer.server.findChildren<QTcpSocket*>())
        kept = socket;
    ASSERT_NE(kept, nullptr);
    bool closed = false;
    // Watched from the server's end, where the pool's close arrives as a disconnect while no post
    // is running.
    QObject::connect(kept, &QTcpSocket::disconnected, [&] { closed = true; });
    EXPECT_TRUE(testsupport::waitUntil([&] { return closed; }, 5s));
    const HttpPostSender::Result after = postOnce();
    EXPECT_EQ(after.status, 200);
    EXPECT_FALSE(after.reusedConnection);
    EXPECT_EQ(peer.connections, 2);
}

TEST(HttpPostSender, AKeptConnectionClosedAsThePostBeginsIsReplacedOnce)
{
    // The peer keeps the first connection, then closes it as the second
    // request's head arrives, without a word: a server's keep-alive time
    // running out just then. The body goes again over a new connection.
    // Closed after the whole second request, the post fails: the server may
    // have taken it, and only the queue decides to send it again.
    for (const bool closeAtHead : {true, false}) {
        const char* what = closeAtHead ? "closed at the head" : "closed after the whole request";
        HttpPeer peer;
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        // Counts heads over both connections: 1 is the first post, 2 the second post's first try,
        // 3 its repetition when the peer closed at the head.
        int heads = 0;
        peer.onHead = [&](int) -> std::optional<HttpPeer::Reply> {
            if (++heads == 2 && closeAtHead)
                return HttpPeer::Reply{{}, true};
            return std::nullopt;
        };
        peer.onRequest = [&](int request) {
            return request == 1 && !closeAtHead ? HttpPeer::Reply{{}, true} : HttpPeer::Reply{ok, false};
        };
        HttpConnectionPool pool;
        PooledPost first(peer.url(), "small", pool);
        ASSERT_TRUE(first.posted->wait()) << what;
        ASSERT_EQ(first.posted->result->status, 200) << what;
        // At 64 MiB much of the body is still unsent when the close at the head arrives; 300000
        // bytes suffice where the peer reads the request whole.
        const QByteArray big = closeAtHead ? pattern(64 * 1024 * 1024) : pattern(300000);
        PooledPost second(peer.url(), big, pool);
        ASSERT_TRUE(second.posted->wait()) << what;
        if (closeAtHead) {
            EXPECT_EQ(second.posted->result->status, 200) << second.posted->result->error.toStdString();
            EXPECT_FALSE(second.posted->result->reusedConnection);
            EXPECT_EQ(peer.connections, 2);
            // The broken try never became a whole request, so the repeated body is the second in
            // the list and not the third.
            ASSERT_EQ(peer.bodies.size(), 2);
            EXPECT_TRUE(peer.bodies[1] == big);
            EXPECT_EQ(second.posted->lastProgress, big.size());
        } else {
            EXPECT_EQ(second.posted->result->status, -1);
            EXPECT_TRUE(second.posted->result->error.contains("before an answer came"))
                << second.posted->result->error.toStdString();
            // Keeps the event loop turning, so that a repeated post would still be counted.
            testsupport::waitUntil([] { return false; }, 200ms);
            EXPECT_EQ(peer.connections, 1);
        }
    }
}

// The second post went once more, whole, over a connection of its own, and
// the server's answer there counts.
void expectSentOnceMoreOverANewConnection(PooledPost& second, const PacedPeer& peer, const QByteArray& secondBody)
{
    ASSERT_TRUE(second.posted->wait());
    EXPECT_EQ(second.posted->result->status, 200) << second.posted->result->error.toStdString();
    // The peer puts the connection's number into its answer, counting from 0, so "ok-1" comes from
    // the second connection.
    EXPECT_EQ(second.posted->result->body, "ok-1");
    EXPECT_FALSE(second.posted->result->reusedConnection);
    EXPECT_EQ(peer.connections(), 2);
    const QList<QByteArray> bodies = peer.bodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies[1] == secondBody);
}

// A kept connection the peer spoke on while it waited (a stray answer, or a
// "408 Request Timeout" as it lets the connection go) is not used again: what
// it said is no answer to the next post, which goes over a new connection and
// gets the peer's own answer. The peer speaks while this thread turns no
// event loop, just before the next post begins, so only the connection's
// own bytes can tell.
TEST(HttpPostSender, WhatAPeerSaidOnAKeptConnectionIsNoAnswerToTheNextPost)
{
    struct Case {
        const char* what;
        QByteArray words;
        bool close;
    };
    for (const Case& c :
        {Case{"a stray answer, the connection left open", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nstray", false},
            Case{"408 as it lets the connection go",
                "HTTP/1.1 408 Request Timeout\r\nConnection: close\r\nContent-Length: 0\r\n\r\n", true}}) {
        SCOPED_TRACE(c.what);
        PacedPeer peer([](int connection) {
            return PacedPeer::Conduct{
                .answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nok-" + QByteArray::number(connection)};
        });
        ASSERT_TRUE(peer.isListening());
        HttpConnectionPool pool;
        const QByteArray firstBody = "--Boundary-T\r\n" + pattern(300000) + "\r\n--Boundary-T--\r\n";
        PooledPost first(peer.url(), firstBody, pool);
        ASSERT_TRUE(first.posted->wait());
        ASSERT_EQ(first.posted->result->body, "ok-0");
        // The pool is an ancestor of the socket it keeps, so the client's end can be found there
        // once the first post is done.
        QTcpSocket* kept = pool.findChild<QTcpSocket*>();
        ASSERT_NE(kept, nullptr);

        peer.sayBetweenRequests(c.words, c.close);
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        int waiting = 0;
        // FIONREAD asks the system for the number of unread bytes, without Qt hearing of them.
        // Waiting with waitUntil() would run the event loop and could let the pool notice the
        // peer's words too early.
        while ((peer.said() == 0 || waiting == 0) && std::chrono::steady_clock::now() < deadline) {
            ::ioctl(int(kept->socketDescriptor()), FIONREAD, &waiting);
            std::this_thread::yield();
        }
        ASSERT_GT(waiting, 0);

        const QByteArray secondBody = "--Boundary-T\r\n" + pattern(300001) + "\r\n--Boundary-T--\r\n";
        PooledPost second(peer.url(), secondBody, pool);
        expectSentOnceMoreOverANewConnection(second, peer, secondBody);
    }
}

// The server lets a kept connection go just as the next request comes, that
// request unread, so its system resets the connection. However small the
// request (handed whole to the system at once), the body goes again over a
// new connection, and the server's answer there counts.
TEST(HttpPostSender, AKeptConnectionTheServerResetsWithTheRequestUnreadIsReplacedOnce)
{
    const QByteArray firstBody = "--Boundary-T\r\n" + pattern(300000) + "\r\n--Boundary-T--\r\n";
    const QByteArray secondBody = "--Boundary-T\r\n" + pattern(300001) + "\r\n--Boundary-T--\r\n";
    std::atomic<qint64> firstRequest{0}; // known once the peer listens
    PacedPeer peer([&](int connection) {
        const QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\nok-" + QByteArray::number(connection);
        if (connection > 0)
            return PacedPeer::Conduct{.answer = answer};
        // The first connection takes the whole first request and 100 bytes more, then closes with
        // the rest of the second unread. Closing with unread data makes TCP send a reset instead
        // of an orderly end.
        return PacedPeer::Conduct{.readsAtMost = firstRequest.load() + 100, .closesThen = true, .answer = answer};
    });
    ASSERT_TRUE(peer.isListening());
    // The URL holds the port, so the head's size is known only after the peer listens; it must be
    // set before the first post connects.
    firstRequest
        = HttpPostSender::requestHead(peer.url(), "multipart/form-data; boundary=Boundary-T", firstBody.size()).size()
        + firstBody.size();
    HttpConnectionPool pool;
    PooledPost first(peer.url(), firstBody, pool);
    ASSERT_TRUE(first.posted->wait());
    ASSERT_EQ(first.posted->result->body, "ok-0");

    PooledPost second(peer.url(), secondBody, pool);
    expectSentOnceMoreOverANewConnection(second, peer, secondBody);
}
