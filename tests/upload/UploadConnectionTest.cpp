#include "upload/UploadManager.h"

#include "OpenFiles.h"
#include "PacedPeer.h"
#include "ServiceStub.h"
#include "foundation/PropertyList.h"
#include "support/TestSupport.h"
#include "upload/UploadRequest.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

int queueNumber = 0;

struct Queue {
    QTemporaryDir dir;
    UploadDestination destination;
    std::unique_ptr<UploadManager> manager;

    explicit Queue(const QString& url)
    {
        destination = UploadDestination::fallback(DestinationKind::http);
        ++queueNumber;
        destination.queueFolderName = QStringLiteral("conn-queue-%1").arg(queueNumber);
        destination.doneFolderName = QStringLiteral("conn-done-%1").arg(queueNumber);
        destination.http = UploadDestination::HTTPConfig{url};
        destination.autoRetry = false;
        destination.postAction = PostUploadAction::deleteFiles;
    }

    QString folder() const { return destination.queueFolderURL(); }

    QByteArray addPhoto(const QString& name, qsizetype size)
    {
        QDir().mkpath(folder());
        const QString path = folder() + "/" + name;
        QByteArray bytes(size, Qt::Uninitialized);
        for (qsizetype i = 0; i < size; ++i)
            bytes[i] = char((i * 7) ^ (i >> 11));
        bytes = "\xFF\xD8" + bytes + "\xFF\xD9";
        QFile photo(path);
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write(bytes);
        photo.close();
        EXPECT_TRUE(PropertyList::writeFile(
            path + ".plist", QVariantMap{{"code", "AB12"}, {"keypw", "0a1b2c3d"}}, PropertyList::Format::xml)
                        .has_value());
        return bytes;
    }

    UploadManager& start()
    {
        manager = std::make_unique<UploadManager>(destination);
        manager->startScanning();
        return *manager;
    }

    bool emptied() const
    {
        return manager->state() == UploadManager::ManagerState::idle && manager->pendingCount() == 0
            && QDir(folder()).entryList(QDir::Files).isEmpty();
    }
};

} // namespace

TEST(UploadConnections, PhotosShareAConnectionTheServiceKeepsAndGetOneEachWhenItCloses)
{
    using Closing = ServiceStub::Fault::Closing;
    struct Case {
        const char* what;
        Closing closing;
        int connections; // for three photos
    };
    for (const Case c : {Case{"kept", Closing::no, 1}, Case{"closed, said so", Closing::announced, 3},
             Case{"closed without a word", Closing::silently, 3}}) {
        QTemporaryDir stubDir;
        ServiceStub stub(stubDir.path());
        stub.injectFault("/upload", {.count = -1, .closing = c.closing});
        Queue queue(stub.url("/upload"));
        QMap<QString, QByteArray> photos;
        for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
            photos.insert(name, queue.addPhoto(name, 3 << 20));
        UploadManager& m = queue.start();
        ASSERT_TRUE(testsupport::waitUntil([&] { return stub.requestCount("/upload") == 3 && queue.emptied(); }, 30s))
            << c.what;
        EXPECT_EQ(m.failedCount(), 0) << c.what;
        EXPECT_EQ(stub.connectionCount(), c.connections) << c.what;

        // Over a kept connection too, the service receives the very bytes it always did.
        const QList<ServiceStub::Request>& requests = stub.requests();
        ASSERT_EQ(requests.size(), 3) << c.what;
        for (int i = 0; i < 3; ++i) {
            const ServiceStub::Request& r = requests[i];
            const QString name = photos.keys()[i];
            const QByteArray boundary = r.body.mid(2, r.body.indexOf("\r\n") - 2);
            EXPECT_EQ(r.body,
                *UploadRequest::multipartBody(
                    photos[name], name, {{"code", "AB12"}, {"keypw", "0a1b2c3d"}}, QString::fromLatin1(boundary)))
                << c.what << " " << name.toStdString();
            QList<QByteArray> names;
            for (const auto& header : r.headers)
                names << header.first.toLower();
            std::ranges::sort(names);
            EXPECT_EQ(names,
                (QList<QByteArray>{
                    "accept-language", "connection", "content-length", "content-type", "host", "user-agent"}))
                << c.what;
        }
    }
}

TEST(UploadConnections, DestroyingTheQueueWhileAPhotoIsSentEndsThePostCleanly)
{
    // A service that takes part of a 40 MB photo and then reads no more, or
    // all of it and never answers: the queue goes while the post is under way.
    for (const bool readsAll : {false, true}) {
        const char* what = readsAll ? "waiting for the answer" : "sending the body";
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        qint64 received = 0;
        bool closed = false;
        bool holding = !readsAll;
        QPointer<QTcpSocket> peer;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            peer = socket;
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket] {
                received += socket->readAll().size();
                if (holding && received > (4 << 20))
                    socket->setReadBufferSize(1);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, [&] { closed = true; });
        });
        Queue queue(QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort()));
        const qsizetype size = 40 << 20;
        queue.addPhoto("big.jpg", size);
        UploadManager& m = queue.start();
        ASSERT_TRUE(testsupport::waitUntil(
            [&] {
                return !m.items().isEmpty() && m.items().front().bytesUploaded > 0
                    && (readsAll ? received >= size : received > (4 << 20));
            },
            30s))
            << what;
        queue.manager.reset();
        // The connection is ended (seen once the peer reads again), and the
        // photo is let go.
        ASSERT_TRUE(peer);
        holding = false;
        peer->setReadBufferSize(0);
        EXPECT_TRUE(testsupport::waitUntil([&] { return closed; }, 5s)) << what;
        EXPECT_TRUE(filesOpenUnder(queue.folder()).isEmpty()) << what;
        EXPECT_TRUE(QFile::exists(queue.folder() + "/big.jpg")) << what;
        EXPECT_TRUE(QFile::exists(queue.folder() + "/big.jpg.plist")) << what;
    }
}

TEST(UploadConnections, APhotoGoesOutWhileTheGuiThreadIsBusy)
{
    // The GUI thread takes no event for as long as the photo takes to go
    // out: a post written from it would move no more than the socket buffers hold.
    // Reads whatever comes, on a thread of its own, and never answers.
    PacedPeer sink([](int) { return PacedPeer::Conduct{.answers = false}; });
    ASSERT_TRUE(sink.isListening());
    Queue queue(sink.url());
    const qsizetype size = 40 << 20;
    queue.addPhoto("big.jpg", size);
    UploadManager& m = queue.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return sink.read() > 0; }, 30s));
    const qint64 before = sink.read();
    QElapsedTimer busy;
    busy.start();
    while (sink.read() < size && busy.elapsed() < 20000)
        QThread::msleep(5); // no event loop here
    EXPECT_GE(sink.read() - before, size - (8 << 20));
    EXPECT_GE(sink.read(), size);
    EXPECT_EQ(m.uploadingCount(), 1);
    queue.manager.reset(); // while the post waits for its answer
}
