// The HTTP queue against peers that take a photo at their own pace: a slow
// link, one that takes the whole photo and never answers, one that stops
// reading half-way.
#include "upload/UploadManager.h"

#include "CameraPhoto.h"
#include "PacedPeer.h"
#include "foundation/PropertyList.h"
#include "support/TestSupport.h"
#include "upload/UploadRequest.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>

using namespace std::chrono_literals;

namespace {

int queueNumber = 0;

struct PacedQueue {
    QTemporaryDir dir;
    UploadDestination destination = UploadDestination::fallback(DestinationKind::http);
    std::unique_ptr<UploadManager> manager;
    QMap<QString, QByteArray> photos;
    const UploadRequest::Metadata sidecar{{"code", "AB12"}};

    explicit PacedQueue(const QString& url)
    {
        ++queueNumber;
        destination.queueFolderName = QStringLiteral("paced-queue-%1").arg(queueNumber);
        destination.doneFolderName = QStringLiteral("paced-done-%1").arg(queueNumber);
        destination.http = UploadDestination::HTTPConfig{url};
        destination.postAction = PostUploadAction::move;
        destination.autoRetry = true;
        destination.retryDelay = 1;
    }

    QString queue() const { return destination.queueFolderURL(); }
    QString done() const { return destination.doneFolderURL(); }

    /// A photo of its own of `size` bytes, with its sidecar.
    void addPhoto(const QString& name, qsizetype size)
    {
        QDir().mkpath(queue());
        const QByteArray bytes = cameraPhotoBytes(name, size);
        QFile photo(queue() + "/" + name);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        ASSERT_EQ(photo.write(bytes), size);
        photo.close();
        QVariantMap plist;
        for (auto it = sidecar.cbegin(); it != sidecar.cend(); ++it)
            plist.insert(it.key(), it.value());
        ASSERT_TRUE(PropertyList::writeFile(queue() + "/" + name + ".plist", plist, PropertyList::Format::xml));
        photos.insert(name, bytes);
    }

    UploadManager& start(std::chrono::milliseconds stallTime)
    {
        manager = std::make_unique<UploadManager>(destination);
        manager->setRequestTimeout(stallTime);
        manager->startScanning();
        return *manager;
    }

    /// How many of the bodies are the photo's own, whole: its bytes, its name, its data.xml.
    int wholeCopies(const QList<QByteArray>& bodies, const QString& name) const
    {
        int copies = 0;
        for (const QByteArray& body : bodies) {
            const QByteArray boundary = body.mid(2, body.indexOf("\r\n") - 2);
            copies += body == UploadRequest::multipartBody(photos[name], name, sidecar, QString::fromLatin1(boundary));
        }
        return copies;
    }

    /// Every photo moved to the done folder whole, with its sidecar, none left in the queue.
    bool allDone() const
    {
        if (manager->state() != UploadManager::ManagerState::idle || !QDir(queue()).entryList(QDir::Files).isEmpty())
            return false;
        for (auto it = photos.cbegin(); it != photos.cend(); ++it) {
            QFile moved(done() + "/" + it.key());
            if (!moved.open(QIODevice::ReadOnly) || moved.readAll() != it.value()
                || !QFile::exists(done() + "/" + it.key() + ".plist"))
                return false;
        }
        return true;
    }
};

constexpr qint64 kSlowLink = 40 * 1024; // bytes a second
constexpr auto kStallTime = 3s;

} // namespace

// The bytes on their way in the system's buffers are not taken: behind a
// link of 40 KB/s a camera photo takes minutes, and as long as it moves it
// is never cut, sent again or reported failed. The stall time is a few
// seconds here: a post timed by the bytes handed to the system would fail
// as soon as its last byte was written.
class UploadSlowLink : public ::testing::TestWithParam<qsizetype> { };

TEST_P(UploadSlowLink, EachPhotoArrivesWholeOnceAndIsDone)
{
    const qsizetype size = GetParam();
    PacedPeer peer([](int) { return PacedPeer::Conduct{.bytesPerSecond = kSlowLink}; });
    ASSERT_TRUE(peer.isListening());
    PacedQueue queue(peer.url());
    queue.addPhoto("slow.jpg", size);
    UploadManager& m = queue.start(kStallTime);

    // The row's progress is what the peer took, never what waits in the
    // buffers: at most the peer's small receive buffer ahead of its reading.
    qint64 mostAhead = 0;
    QObject::connect(&m, &UploadManager::itemsChanged, &m, [&] {
        for (const UploadItem& item : m.items()) {
            if (m.stateOf(item) == UploadItemState::uploading)
                mostAhead = std::max(mostAhead, item.bytesUploaded - peer.read());
        }
    });
    const auto transfer = std::chrono::seconds(size / kSlowLink);
    ASSERT_TRUE(testsupport::waitUntil([&] { return queue.allDone() || m.failedCount() > 0; }, transfer + 120s))
        << "read " << peer.read() << " of " << size;
    EXPECT_EQ(m.failedCount(), 0) << (m.items().isEmpty() ? "" : m.items()[0].errorMessage.value_or("").toStdString());
    EXPECT_TRUE(queue.allDone());
    const QList<QByteArray> bodies = peer.bodies();
    EXPECT_EQ(bodies.size(), 1);
    EXPECT_EQ(queue.wholeCopies(bodies, "slow.jpg"), 1);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_LT(mostAhead, 256 * 1024);
}

INSTANTIATE_TEST_SUITE_P(CameraSizes, UploadSlowLink, ::testing::Values(qsizetype(3) << 20, qsizetype(10) << 20),
    [](const auto& info) { return std::to_string(info.param >> 20) + "MB"; });

// A peer that stops taking, with the body whole and no answer or half-way
// through it: the post fails after the stall time, the photo stays queued,
// and the automatic retry sends it whole to the peer, which then takes it.
TEST(UploadPace, APeerThatStopsTakingFailsAfterTheStallTimeAndTheRetrySendsThePhotoWhole)
{
    const qsizetype size = 10 << 20;
    struct Case {
        const char* what;
        PacedPeer::Conduct first;
    };
    for (const Case& c : {Case{"takes the body and never answers", {.answers = false}},
             Case{"stops reading half-way", {.readsAtMost = size / 2}}}) {
        SCOPED_TRACE(c.what);
        PacedPeer peer([&](int connection) { return connection == 0 ? c.first : PacedPeer::Conduct{}; });
        ASSERT_TRUE(peer.isListening());
        PacedQueue queue(peer.url());
        queue.addPhoto("a.jpg", size);
        UploadManager& m = queue.start(kStallTime);

        ASSERT_TRUE(testsupport::waitUntil([&] { return m.failedCount() == 1; }, 60s));
        EXPECT_EQ(m.items()[0].errorMessage, "The request timed out.");
        EXPECT_TRUE(QFile::exists(queue.queue() + "/a.jpg"));
        EXPECT_TRUE(QFile::exists(queue.queue() + "/a.jpg.plist"));
        EXPECT_EQ(peer.bodies().size(), c.first.answers ? 0 : 1);
        if (c.first.readsAtMost > 0) {
            EXPECT_EQ(peer.read(), c.first.readsAtMost);
        }

        ASSERT_TRUE(testsupport::waitUntil([&] { return queue.allDone(); }, 60s));
        EXPECT_EQ(peer.connections(), 2);
        const QList<QByteArray> bodies = peer.bodies();
        EXPECT_EQ(queue.wholeCopies(bodies, "a.jpg"), c.first.answers ? 1 : 2);
        EXPECT_EQ(bodies.size(), c.first.answers ? 1 : 2);
    }
}
