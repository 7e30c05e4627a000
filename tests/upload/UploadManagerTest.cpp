#include "upload/UploadManager.h"
#include "foundation/AppSettings.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"

#include "CameraPhoto.h"
#include "OpenFiles.h"
#include "PacedPeer.h"
#include "ServiceStub.h"
#include "foundation/Paths.h"
#include "support/LogCapture.h"
#include "support/RerunTest.h"
#include "support/SmallDisk.h"
#include "support/StdoutCapture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

int folderNumber = 0;

struct HttpQueue : ::testing::Test {
    QTemporaryDir dir;
    ServiceStub stub{dir.filePath("stub")};
    UploadDestination destination = makeDestination();
    std::unique_ptr<UploadManager> manager;

    UploadDestination makeDestination()
    {
        UploadDestination d = UploadDestination::fallback(DestinationKind::http);
        ++folderNumber;
        d.queueFolderName = QStringLiteral("queue-%1").arg(folderNumber);
        d.doneFolderName = QStringLiteral("done-%1").arg(folderNumber);
        d.http = UploadDestination::HTTPConfig{stub.url("/upload")};
        d.retryDelay = 0.2;
        return d;
    }

    UploadManager& start(PostUploadAction action = PostUploadAction::deleteFiles)
    {
        destination.postAction = action;
        manager = std::make_unique<UploadManager>(destination);
        manager->startScanning();
        return *manager;
    }

    QString queue() const { return destination.queueFolderURL(); }
    QString done() const { return destination.doneFolderURL(); }

    QString addPhoto(
        const QString& name, QVariantMap sidecar = {{"code", "AB12"}, {"keypw", "0a1b2c3d"}}, bool withSidecar = true)
    {
        QDir().mkpath(queue());
        const QString path = queue() + "/" + name;
        QFile photo(path);
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("\xFF\xD8" + name.toUtf8() + QByteArray(200000, 'x') + "\xFF\xD9");
        photo.close();
        if (withSidecar) {
            EXPECT_TRUE(PropertyList::writeFile(path + ".plist", sidecar, PropertyList::Format::xml).has_value());
        }
        return path;
    }

    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds timeout = 10s)
    {
        return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
    }

    /// A negative check: true as soon as `wrong` holds within `retries` of the
    /// destination's retry delay, the time in which the queue would act again.
    bool happensWithin(const std::function<bool()>& wrong, double retries = 2)
    {
        return waitFor(wrong, std::chrono::milliseconds(qint64(retries * destination.retryDelay * 1000)));
    }

    const UploadItem* item(const QString& name) const
    {
        for (const UploadItem& i : manager->items()) {
            if (i.filename == name)
                return &i;
        }
        return nullptr;
    }

    /// How the photo's row reads; none while it is not listed.
    std::optional<UploadItemState> stateOf(const QString& name) const
    {
        const UploadItem* row = item(name);
        return row ? std::optional(manager->stateOf(*row)) : std::nullopt;
    }

    int sent() const { return stub.requestCount("/upload"); }

    void fault(ServiceStub::Fault f) { stub.injectFault("/upload", f); }

    // A photo is read from its own file as it is sent, and let go soon after
    // its post: nothing of the queue stays open.
    ::testing::AssertionResult photosLetGo()
    {
        if (waitFor([this] { return filesOpenUnder(queue()).isEmpty() && filesOpenUnder(done()).isEmpty(); }))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure()
            << "still open: " << (filesOpenUnder(queue()) + filesOpenUnder(done())).join(", ").toStdString();
    }

    bool idleAndEmpty() const
    {
        return manager->state() == UploadManager::ManagerState::idle && manager->items().isEmpty();
    }

    /// The moments of a photo's upload at which a test acts, as the operator would.
    enum class Moment { none, writingBody, posting, tidying };

    /// Calls `act` once the photo `name` is at `moment` of its upload: as the
    /// operator's click comes (queued, so before the worker's answer that ends
    /// the phase), or, while it is posted, once the service holds the whole
    /// request and delays its answer (it has more requests than
    /// `requestsBefore`). Set up on `manager` before it starts.
    void actWhen(const QString& name, Moment moment, qsizetype requestsBefore, const std::function<void()>& act)
    {
        if (moment == Moment::none)
            return;
        UploadManager* m = manager.get();
        auto* untilPosted = new QTimer(m);
        untilPosted->setInterval(5);
        QObject::connect(untilPosted, &QTimer::timeout, m, [this, untilPosted, requestsBefore, act] {
            if (stub.requests().size() > requestsBefore) {
                untilPosted->stop();
                act();
            }
        });
        auto seen = std::make_shared<bool>(false);
        QObject::connect(m, &UploadManager::itemsChanged, m, [this, m, name, moment, seen, untilPosted, act] {
            const UploadItem* row = item(name);
            if (*seen || !row || m->stateOf(*row) != UploadItemState::uploading)
                return;
            if (moment == Moment::posting) {
                *seen = row->bytesUploaded > 0;
                if (*seen)
                    untilPosted->start();
                return;
            }
            *seen = moment == Moment::tidying ? m->isBeingTidied(row->id)
                                              : !m->isBeingTidied(row->id) && row->bytesUploaded == 0;
            if (*seen)
                QMetaObject::invokeMethod(m, act, Qt::QueuedConnection);
        });
    }

    /// A photo of camera size, its bytes its own, with a sidecar; returns its bytes.
    QByteArray addCameraPhoto(const QString& name, qsizetype size = 8 << 20)
    {
        const QByteArray bytes = cameraPhotoBytes(name, size);
        const QString path = addPhoto(name);
        QFile photo(path);
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        EXPECT_EQ(photo.write(bytes), size);
        return bytes;
    }

    /// How many of the requests the service stand-in received, from the
    /// `from`th on, carried the photo of that name.
    int postsOf(const QString& name, qsizetype from) const
    {
        int posts = 0;
        for (const ServiceStub::Request& request : stub.requests().mid(from))
            posts += request.body.contains("filename=\"" + name.toUtf8() + "\"");
        return posts;
    }
};

/// True when every thread of this process named `name` is asleep (in its
/// event loop, when it has one), from the kernel's view of it.
bool threadsAsleep(const QByteArray& name)
{
    bool any = false;
    for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
        if (!comm.open(QIODevice::ReadOnly) || comm.readAll().trimmed() != name)
            continue;
        QFile stat(QStringLiteral("/proc/self/task/%1/stat").arg(task));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray line = stat.readAll();
        const qsizetype after = line.lastIndexOf(')');
        if (after < 0 || line.mid(after + 2, 1) != "S")
            return false;
        any = true;
    }
    return any;
}

/// Counts what happens to a file or in a folder from its construction on
/// (inotify's `events`, such as a file read and closed).
class FileEvents {
public:
    FileEvents(const QString& path, uint32_t events)
        : m_fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        EXPECT_GE(::inotify_add_watch(m_fd, QFile::encodeName(path).constData(), events), 0) << path.toStdString();
    }
    ~FileEvents() { ::close(m_fd); }
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    int count()
    {
        alignas(inotify_event) char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                ++m_count;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return m_count;
    }

private:
    int m_fd = -1;
    int m_count = 0;
};

} // namespace

TEST_F(HttpQueue, UploadsInNameOrderThenDeletesOrMoves)
{
    for (PostUploadAction action : {PostUploadAction::deleteFiles, PostUploadAction::move}) {
        destination = makeDestination();
        const int before = sent();
        addPhoto("b.jpg");
        addPhoto("A.JPG", {{"code", "C1"}, {"count", 3}, {"compositeMetaData", QVariantMap{{"mode", "x"}}}});
        addPhoto("c.jpeg");
        addPhoto(".hidden.jpg");
        UploadManager& m = start(action);
        ASSERT_TRUE(waitFor([&] { return sent() == before + 2 && m.state() == UploadManager::ManagerState::idle; }));
        const QList<ServiceStub::Request> requests = stub.requests().mid(stub.requests().size() - 2);
        EXPECT_TRUE(requests[0].body.contains("filename=\"A.JPG\""));
        EXPECT_TRUE(requests[0].body.contains("<code>C1</code>"));
        EXPECT_FALSE(requests[0].body.contains("count"));
        EXPECT_FALSE(requests[0].body.contains("mode"));
        EXPECT_TRUE(requests[1].body.contains("filename=\"b.jpg\""));
        ASSERT_NE(item("b.jpg"), nullptr);
        EXPECT_EQ(stateOf("b.jpg"), UploadItemState::completed);
        EXPECT_EQ(item("b.jpg")->bytesUploaded, item("b.jpg")->totalBytes);
        EXPECT_EQ(QDir(queue()).entryList(QDir::Files), (QStringList{"c.jpeg", "c.jpeg.plist"}));
        if (action == PostUploadAction::move) {
            EXPECT_EQ(
                QDir(done()).entryList(QDir::Files), (QStringList{"A.JPG", "A.JPG.plist", "b.jpg", "b.jpg.plist"}));
            EXPECT_TRUE(waitFor([&] { return m.doneOnDiskCount() == 2; })); // counted off the GUI thread
        } else {
            EXPECT_FALSE(QDir(done()).exists());
            EXPECT_EQ(m.doneOnDiskCount(), 0);
        }
        ASSERT_TRUE(waitFor([&] { return m.items().isEmpty(); }, 4s)); // completed items leave after 2 s
    }
}

TEST_F(HttpQueue, OnlyA2xxAnswerCountsAsSuccess)
{
    struct Case {
        int status;
        bool ok;
    };
    UploadManager& m = start();
    m.update([&] {
        auto d = destination;
        d.autoRetry = false;
        return d;
    }());
    for (const Case c :
        {Case{204, true}, Case{299, true}, Case{300, false}, Case{404, false}, Case{500, false}, Case{503, false}}) {
        const QString name = QStringLiteral("s%1.jpg").arg(c.status);
        const QString path = addPhoto(name);
        fault({.status = c.status});
        ASSERT_TRUE(waitFor([&] {
            return stateOf(name) == UploadItemState::completed || stateOf(name) == UploadItemState::failed;
        })) << c.status;
        EXPECT_EQ(QFile::exists(path), !c.ok) << c.status;
        if (!c.ok) {
            EXPECT_EQ(stateOf(name), UploadItemState::failed);
            EXPECT_EQ(item(name)->errorMessage, QStringLiteral("Server error %1: HTTP %1").arg(c.status));
            EXPECT_TRUE(QFile::exists(path + ".plist"));
        }
    }
    EXPECT_FALSE(m.isRetryArmed());
}

TEST_F(HttpQueue, AnAnswerBeforeTheWholePhotoWentOutIsNoDelivery)
{
    // A service that answers 200 once it has the request's head, reading no
    // more of a photo of real size; with "delete" after upload.
    struct Case {
        const char* name;
        bool closeAfterAnswer;
    };
    for (const Case c : {Case{"keeps the connection", false}, Case{"closes it", true}}) {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
        qint64 received = 0;
        QObject::connect(&server, &QTcpServer::newConnection, [&] {
            QTcpSocket* socket = server.nextPendingConnection();
            auto head = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [&, socket, head] {
                if (head->contains("\r\n\r\n"))
                    return;
                *head += socket->readAll();
                received = head->size();
                if (!head->contains("\r\n\r\n"))
                    return;
                socket->setReadBufferSize(1); // reads no more
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
                if (c.closeAfterAnswer)
                    socket->disconnectFromHost();
            });
        });
        destination = makeDestination();
        destination.autoRetry = false;
        destination.http
            = UploadDestination::HTTPConfig{QStringLiteral("http://127.0.0.1:%1/upload").arg(server.serverPort())};
        QDir().mkpath(queue());
        const QString path = queue() + "/big.jpg";
        QFile photo(path);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("\xFF\xD8" + QByteArray(42 << 20, 'x') + "\xFF\xD9");
        photo.close();
        ASSERT_TRUE(PropertyList::writeFile(path + ".plist", QVariantMap{{"code", "AB12"}}, PropertyList::Format::xml)
                        .has_value());
        UploadManager& m = start(PostUploadAction::deleteFiles);
        ASSERT_TRUE(waitFor([&] { return m.failedCount() == 1; }, 20s)) << c.name;
        if (!c.closeAfterAnswer) { // a close may end the post first
            EXPECT_TRUE(item("big.jpg")->errorMessage->contains("before the whole photo was sent"))
                << item("big.jpg")->errorMessage->toStdString();
        }
        EXPECT_TRUE(QFile::exists(path)) << c.name;
        EXPECT_TRUE(QFile::exists(path + ".plist")) << c.name;
        EXPECT_LT(received, 42 << 20);
        EXPECT_FALSE(happensWithin([&] { return m.failedCount() != 1 || m.completedCount() != 0; }, 0.3)) << c.name;
    }
}

// The operator's delay is the wait between tries, however often they fail.
TEST_F(HttpQueue, AutomaticRetriesComeTheRetryDelayApart)
{
    destination.retryDelay = 1;
    fault({.status = 500, .count = 3});
    addPhoto("a.jpg");
    QElapsedTimer clock;
    clock.start();
    UploadManager& m = start();
    QTimer* retry = m.findChild<QTimer*>("retryTimer");
    ASSERT_NE(retry, nullptr);
    QList<qint64> postedAt;
    for (int post = 1; post <= 4; ++post) {
        ASSERT_TRUE(waitFor([&] { return sent() == post; })) << post;
        postedAt << clock.elapsed();
        if (post < 4) {
            ASSERT_TRUE(waitFor([&] { return m.isRetryArmed(); })) << post;
            EXPECT_EQ(retry->interval(), 1000) << post; // the wait the timer runs
            EXPECT_EQ(m.nextRetryDelay(), 1s);
        }
    }
    for (int i = 1; i < postedAt.size(); ++i)
        EXPECT_GE(postedAt[i] - postedAt[i - 1], 950) << i;
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty(); }));
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg"));
}

TEST_F(HttpQueue, TheRetryDelayIsHeldToASecondToADay)
{
    struct Case {
        double delay;
        std::chrono::milliseconds wait;
    };
    for (const Case c :
        {Case{0, 1s}, Case{0.2, 1s}, Case{5, 5s}, Case{90.5, 90500ms}, Case{86400, 24h}, Case{1e16, 24h},
            Case{std::numeric_limits<double>::infinity(), 24h}, Case{std::numeric_limits<double>::quiet_NaN(), 30s}}) {
        destination = makeDestination();
        destination.retryDelay = c.delay;
        UploadManager m(destination);
        EXPECT_EQ(m.nextRetryDelay(), c.wait) << c.delay;
    }
    // A delay no screen offers: the timer holds it, and no retry follows at once.
    destination = makeDestination();
    destination.retryDelay = 1e16;
    fault({.status = 500, .count = -1});
    addPhoto("a.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return m.failedCount() == 1 && m.isRetryArmed(); }));
    EXPECT_EQ(m.findChild<QTimer*>("retryTimer")->interval(), 24 * 60 * 60 * 1000);
    EXPECT_FALSE(waitFor([&] { return sent() > 1; }, 1s));
    stub.clearFaults();
}

TEST_F(HttpQueue, APhotoThatFailsUntilTheOperatorActsArmsNoRetry)
{
    // A name with a line break fails before anything is sent; a server error beside it is retried alone.
    destination.retryDelay = 1;
    fault({.status = 500, .count = 1});
    addPhoto("bad\nname.jpg");
    addPhoto("good.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return m.failedCount() == 2 && m.isRetryArmed(); }));
    ASSERT_TRUE(waitFor([&] { return item("good.jpg") == nullptr && !m.isRetryArmed(); }, 5s));
    EXPECT_EQ(sent(), 2);
    ASSERT_NE(item("bad\nname.jpg"), nullptr);
    EXPECT_EQ(stateOf("bad\nname.jpg"), UploadItemState::failed);
    // The operator's retry tries it again, and it waits for the operator again.
    m.retryFailed();
    EXPECT_EQ(m.failedCount(), 1);
    EXPECT_FALSE(m.isRetryArmed());
    EXPECT_EQ(sent(), 2);
}

TEST_F(HttpQueue, AnOperatorActionWhileAPhotoIsOnItsWaySendsItOnceAndTheQueueCarriesOn)
{
    using Phase = Moment;
    enum class Action { retry, pauseAndResume, refresh };
    struct Case {
        Phase phase;
        Action action;
        int posts; // of b.jpg
    };
    const Case cases[] = {
        {Phase::writingBody, Action::retry, 1},
        {Phase::posting, Action::retry, 1},
        {Phase::tidying, Action::retry, 1},
        {Phase::writingBody, Action::pauseAndResume, 1},
        {Phase::posting, Action::pauseAndResume, 2}, // the post in flight is abandoned
        {Phase::tidying, Action::pauseAndResume, 1},
        {Phase::writingBody, Action::refresh, 1},
        {Phase::posting, Action::refresh, 1},
        {Phase::tidying, Action::refresh, 1},
    };
    for (const Case& c : cases) {
        const auto row = ::testing::Message() << "phase " << int(c.phase) << " action " << int(c.action);
        destination = makeDestination();
        destination.autoRetry = false;
        const int before = sent();
        // Never sent (its name holds a line break): always failed, so a retry has something to queue.
        addPhoto("a\nbad.jpg");
        addPhoto("b.jpg");
        fault({.delay = 600ms});
        manager = std::make_unique<UploadManager>(destination);
        UploadManager& m = *manager;
        bool acted = false;
        const auto act = [&m, &acted, action = c.action] {
            acted = true;
            switch (action) {
            case Action::retry: m.retryFailed(); break;
            case Action::pauseAndResume:
                m.pause();
                m.resume();
                break;
            case Action::refresh: m.refreshItems(); break;
            }
        };
        actWhen("b.jpg", c.phase, before, act);
        m.startScanning();
        ASSERT_TRUE(waitFor([&] {
            return !QFile::exists(queue() + "/b.jpg") && m.state() == UploadManager::ManagerState::idle
                && m.pendingCount() == 0;
        })) << row;
        EXPECT_TRUE(acted) << row;
        EXPECT_EQ(sent() - before, c.posts) << row;
        EXPECT_EQ(m.failedCount(), 1) << row;
        EXPECT_EQ(m.uploadingCount(), 0) << row;
        stub.clearFaults();
    }
}

// Which row reads uploading is the pipeline's to say: the photo its phase
// names, that photo's row alone, and none once the phase ends, whatever the
// service answers or the operator does meanwhile.
TEST_F(HttpQueue, TheRowReadingUploadingIsAlwaysThePhotoOnItsWay)
{
    enum class Act { none, pauseAndResume, remove, removeFails, vanishAndRefresh, disable };
    struct Case {
        const char* name;
        Moment moment; // when the operator acts on a.jpg
        Act act;
        std::optional<ServiceStub::Fault> fault;
        bool moveFails; // a.jpg's name in the done folder is taken
        int postsOfA;
        bool aStays; // it or its sidecar in the queue folder at the end
        int failed;
    };
    const ServiceStub::Fault slow{.delay = 600ms, .count = 1};
    const Case cases[] = {
        {"both sent and deleted", Moment::none, Act::none, {}, false, 1, false, 0},
        {"the service refuses the first", Moment::none, Act::none, ServiceStub::Fault{.status = 500, .count = 1}, false,
            1, true, 1},
        {"the move after sending fails", Moment::none, Act::none, {}, true, 1, true, 1},
        {"paused while posted, resumed", Moment::posting, Act::pauseAndResume, slow, false, 2, false, 0},
        {"paused while its body is written, resumed", Moment::writingBody, Act::pauseAndResume, {}, false, 1, false, 0},
        {"paused while tidied, resumed", Moment::tidying, Act::pauseAndResume, {}, false, 1, false, 0},
        {"removed while posted", Moment::posting, Act::remove, slow, false, 1, false, 0},
        {"removed while its body is written", Moment::writingBody, Act::remove, {}, false, 0, false, 0},
        {"its removal fails while posted", Moment::posting, Act::removeFails, slow, false, 1, true, 1},
        {"its removal fails while its body is written", Moment::writingBody, Act::removeFails, {}, false, 0, true, 1},
        {"it leaves the folder while posted, a refresh comes", Moment::posting, Act::vanishAndRefresh, slow, false, 1,
            false, 0},
        {"the destination is disabled while its body is written", Moment::writingBody, Act::disable, {}, false, 1,
            false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        destination = makeDestination();
        destination.autoRetry = false;
        destination.postAction = c.moveFails ? PostUploadAction::move : PostUploadAction::deleteFiles;
        if (c.moveFails) {
            ASSERT_TRUE(QDir().mkpath(done() + "/a.jpg/inside"));
        }
        const qsizetype before = stub.requests().size();
        const QString a = addPhoto("a.jpg");
        addPhoto("b.jpg");
        if (c.fault)
            fault(*c.fault);
        manager = std::make_unique<UploadManager>(destination);
        UploadManager& m = *manager;

        QStringList wrong;
        const auto check = [&m, &wrong](const char* when) {
            const std::optional<QUuid> onItsWay = m.itemOnItsWay();
            int uploading = 0;
            bool named = false;
            for (const UploadItem& row : m.items()) {
                const bool reads = m.stateOf(row) == UploadItemState::uploading;
                uploading += reads;
                named = named || row.id == onItsWay;
                if (reads != (row.id == onItsWay) || (m.isBeingTidied(row.id) && !reads))
                    wrong << QStringLiteral("%1: %2 reads %3, the phase names %4")
                                 .arg(when, row.filename, QString::number(int(m.stateOf(row))),
                                     onItsWay == row.id ? "it" : "another or none");
            }
            if (onItsWay && !named)
                wrong << QStringLiteral("%1: the phase names a photo no longer listed").arg(when);
            if (uploading > 1 || m.uploadingCount() != uploading
                || (uploading > 0 && m.state() == UploadManager::ManagerState::idle))
                wrong << QStringLiteral("%1: %2 rows read uploading").arg(when).arg(uploading);
            if (m.pendingCount() + m.uploadingCount() + m.completedCount() + m.failedCount() != m.totalItems())
                wrong << QStringLiteral("%1: the counts do not add up").arg(when);
        };
        QObject::connect(&m, &UploadManager::itemsChanged, &m, [&check] { check("items changed"); });
        QObject::connect(&m, &UploadManager::stateChanged, &m, [&check] { check("state changed"); });

        bool acted = false;
        const auto act = [&] {
            acted = true;
            const UploadItem* row = item("a.jpg");
            ASSERT_NE(row, nullptr);
            const QUuid id = row->id;
            switch (c.act) {
            case Act::none: break;
            case Act::pauseAndResume:
                m.pause();
                check("paused");
                m.resume();
                break;
            case Act::remove: EXPECT_TRUE(m.removeItem(id)); break;
            case Act::removeFails:
                ASSERT_TRUE(QFile::remove(a + ".plist"));
                ASSERT_TRUE(QDir().mkpath(a + ".plist/inside"));
                EXPECT_FALSE(m.removeItem(id));
                break;
            case Act::vanishAndRefresh:
                ASSERT_TRUE(QFile::remove(a));
                ASSERT_TRUE(QFile::remove(a + ".plist"));
                m.refreshItems();
                break;
            case Act::disable:
                destination.enabled = false;
                m.update(destination);
                break;
            }
            check("acted");
        };
        actWhen("a.jpg", c.moment, before, act);
        m.startScanning();
        if (c.act == Act::disable) {
            ASSERT_TRUE(waitFor([&] { return acted && m.state() == UploadManager::ManagerState::idle; }));
            EXPECT_EQ(m.pendingCount(), 2);
            EXPECT_EQ(stub.requests().size(), before);
            destination.enabled = true;
            m.update(destination);
        }
        ASSERT_TRUE(waitFor([&] {
            return !QFile::exists(queue() + "/b.jpg") && m.state() == UploadManager::ManagerState::idle
                && m.pendingCount() == 0;
        }));
        EXPECT_EQ(acted, c.act != Act::none);
        EXPECT_TRUE(wrong.isEmpty()) << wrong.join('\n').toStdString();
        int postsOfA = 0;
        for (const ServiceStub::Request& request : stub.requests().mid(before))
            postsOfA += request.body.contains("filename=\"a.jpg\"");
        EXPECT_EQ(postsOfA, c.postsOfA);
        EXPECT_EQ(stub.requests().size() - before, c.postsOfA + 1); // b.jpg once
        EXPECT_EQ(QFileInfo::exists(a) || QFileInfo::exists(a + ".plist"), c.aStays);
        EXPECT_EQ(m.failedCount(), c.failed);
        EXPECT_EQ(m.uploadingCount(), 0);
        stub.clearFaults();
        manager.reset();
    }
}

TEST_F(HttpQueue, CustomerValuesReachStandardOutputOnlyWhenDebuggingAndNeverTheKeyCode)
{
    const LogLevel level = Log::shared().minimumLevel();
    for (const LogLevel shown : {LogLevel::info, LogLevel::debug}) {
        destination = makeDestination();
        Log::shared().setMinimumLevel(shown);
        const int before = sent();
        const QString lines = [&] {
            StdoutCapture out;
            addPhoto("a.jpg", {{"code", "AB12"}, {"email", "kim@example.org"}, {"keypw", "0a1b2c3d"}});
            start();
            EXPECT_TRUE(waitFor([&] { return sent() > before && idleAndEmpty(); }));
            return out.lines().join('\n');
        }();
        EXPECT_TRUE(lines.contains("[Upload] Metadata keys: [\"code\", \"email\", \"keypw\"]"));
        EXPECT_FALSE(lines.contains("0a1b2c3d"));
        EXPECT_EQ(lines.contains("kim@example.org"), shown == LogLevel::debug);
        EXPECT_EQ(lines.contains("<keypw>********</keypw>"), shown == LogLevel::debug);
    }
    Log::shared().setMinimumLevel(level);
}

TEST_F(HttpQueue, TransportFailuresKeepThePhoto)
{
    UploadManager& m = start();
    m.setRequestTimeout(500ms);
    destination.autoRetry = false;
    m.update(destination);

    // A dropped connection fails the attempt; nothing is sent again without the queue.
    fault({.drop = true, .count = -1});
    addPhoto("dropped.jpg");
    ASSERT_TRUE(waitFor([&] { return stateOf("dropped.jpg") == UploadItemState::failed; }));
    stub.clearFaults();
    EXPECT_FALSE(item("dropped.jpg")->errorMessage->isEmpty());
    EXPECT_FALSE(item("dropped.jpg")->errorMessage->startsWith("Server error"));

    fault({.delay = 3000ms});
    addPhoto("slow.jpg");
    ASSERT_TRUE(waitFor([&] { return stateOf("slow.jpg") == UploadItemState::failed; }));
    EXPECT_EQ(item("slow.jpg")->errorMessage, "The request timed out.");

    m.setRequestTimeout(5000ms);
    fault({.delay = 300ms});
    addPhoto("late.jpg");
    ASSERT_TRUE(waitFor([&] { return stateOf("late.jpg") == UploadItemState::completed; }));
    for (const QString& name : QStringList{"dropped.jpg", "slow.jpg"}) {
        EXPECT_TRUE(QFile::exists(queue() + "/" + name));
        EXPECT_TRUE(QFile::exists(queue() + "/" + name + ".plist"));
    }
    EXPECT_TRUE(photosLetGo());
}

TEST_F(HttpQueue, ADroppedConnectionFailsAndTheQueueSendsThePhotoAgain)
{
    // Nothing resends a post behind the queue's back: the drop is a failure,
    // and the queue's retry sends the same photo and data anew.
    fault({.drop = true, .count = 1});
    const QString path = addPhoto("again.jpg");
    QFile photo(path);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    const QByteArray bytes = photo.readAll();
    photo.close();
    const int before = sent();
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return m.failedCount() == 1; }));
    EXPECT_EQ(sent(), before + 1);
    EXPECT_FALSE(item("again.jpg")->errorMessage->startsWith("Server error"));
    EXPECT_TRUE(QFile::exists(path));
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty(); })); // the retry after 0.2 s
    ASSERT_EQ(sent(), before + 2);
    const QList<ServiceStub::Request> requests = stub.requests().mid(stub.requests().size() - 2);
    const auto withoutBoundary = [](const ServiceStub::Request& r) {
        const QByteArray boundary = r.body.mid(2, r.body.indexOf("\r\n") - 2);
        return QByteArray(r.body).replace(boundary, "BOUNDARY");
    };
    EXPECT_EQ(withoutBoundary(requests[1]), withoutBoundary(requests[0]));
    EXPECT_TRUE(requests[1].body.contains(bytes));
    EXPECT_TRUE(requests[1].body.endsWith("--\r\n"));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(photosLetGo());
}

// Nothing of a photo is written on its way out: a cache folder on a full
// disk (it once held a copy of each request) does not stop an upload, and the
// service receives the photo whole, once.
TEST_F(HttpQueue, AFullCacheDiskDoesNotStopAnUpload)
{
    RUN_IN_MOUNT_NAMESPACE();
    testsupport::SmallDisk disk(Paths::cachesDirectory(), 256 * 1024);
    ASSERT_TRUE(disk.isMounted());
    destination.autoRetry = false;
    const QByteArray bytes = addCameraPhoto("a.jpg");
    start();
    ASSERT_TRUE(waitFor([&] { return sent() == 1 && idleAndEmpty(); }, 30s));
    EXPECT_TRUE(stub.requests().back().body.contains(bytes));
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg"));
    EXPECT_TRUE(photosLetGo());
}

TEST_F(HttpQueue, PauseStopsEverythingAndResumeCarriesOn)
{
    fault({.delay = 1500ms});
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return sent() == 1; }));
    m.pause();
    EXPECT_EQ(m.state(), UploadManager::ManagerState::paused);
    EXPECT_FALSE(m.isScanning());
    EXPECT_EQ(m.pendingCount(), 2);
    EXPECT_EQ(m.failedCount(), 0);
    EXPECT_EQ(item("a.jpg")->bytesUploaded, 0);
    EXPECT_FALSE(m.byteProgress().has_value());
    EXPECT_FALSE(happensWithin([&] { return sent() > 1; }));
    EXPECT_TRUE(photosLetGo());
    EXPECT_EQ(sent(), 1);
    m.retryFailed(); // nothing failed, and paused: still nothing is sent
    EXPECT_FALSE(happensWithin([&] { return sent() > 1; }));
    m.resume();
    ASSERT_TRUE(waitFor([&] { return QDir(queue()).entryList(QDir::Files).isEmpty(); }));
    EXPECT_EQ(sent(), 3);
}

TEST_F(HttpQueue, APhotoWaitsForItsSidecar)
{
    const QString path = addPhoto("a.jpg", {}, false);
    UploadManager& m = start();
    EXPECT_FALSE(happensWithin([&] { return !m.items().isEmpty(); }));
    ASSERT_TRUE(PropertyList::writeFile(path + ".plist", QVariantMap{}, PropertyList::Format::xml).has_value());
    ASSERT_TRUE(waitFor([&] { return sent() == 1 && !QFile::exists(path); }, 8s)); // the next 5 s scan
    EXPECT_TRUE(stub.requests().back().body.contains("<data>\n</data>"));
}

TEST_F(HttpQueue, APhotoWhoseSidecarCannotBeReadIsReportedOnceAndNeverSentWithoutIt)
{
    ptptest::LogCapture log;
    const QString path = addPhoto("a.jpg", {}, false);
    QFile sidecar(path + ".plist");
    ASSERT_TRUE(sidecar.open(QIODevice::WriteOnly));
    sidecar.write("\x00\x01 not a property list");
    sidecar.close();
    addPhoto("b.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return sent() == 1 && m.state() == UploadManager::ManagerState::idle; }));
    ASSERT_NE(item("a.jpg"), nullptr);
    EXPECT_EQ(stateOf("a.jpg"), UploadItemState::failed);
    EXPECT_EQ(item("a.jpg")->errorMessage, QStringLiteral("The sidecar cannot be read"));
    for (int i = 0; i < 3; ++i) {
        m.refreshItems();
        ASSERT_TRUE(waitFor([&] { return !m.isScanInFlight(); }));
        m.retryFailed(); // read again, still damaged: not sent
    }
    EXPECT_FALSE(happensWithin([&] { return sent() > 1; }, 3)); // automatic retries
    QStringList lines;
    for (const LogEntry& entry : log.entries())
        if (entry.level == LogLevel::error && entry.message.contains(path))
            lines << entry.message;
    ASSERT_EQ(lines.size(), 1) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.first().startsWith("the sidecar of " + path + " cannot be read")) << lines.first().toStdString();

    // Mended on disk, the next retry sends it with its codes.
    ASSERT_TRUE(PropertyList::writeFile(path + ".plist", QVariantMap{{"code", "R1"}}, PropertyList::Format::xml));
    m.retryFailed();
    ASSERT_TRUE(waitFor([&] { return sent() == 2 && idleAndEmpty(); }));
    EXPECT_TRUE(stub.requests().back().body.contains("<code>R1</code>"));
}

TEST_F(HttpQueue, ADisabledDestinationNeverSends)
{
    destination.enabled = false;
    addPhoto("a.jpg");
    UploadManager& m = start();
    m.resume();
    m.retryFailed();
    EXPECT_FALSE(happensWithin([&] { return sent() > 0; }));
    EXPECT_TRUE(waitFor([&] { return m.pendingCount() == 1; })); // listed, as the scan runs
    EXPECT_EQ(sent(), 0);
}

TEST_F(HttpQueue, DisablingTheDestinationLetsThePostInFlightEndAndStartsNoOther)
{
    fault({.delay = 1500ms});
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    addPhoto("c.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return sent() == 1; }));
    destination.enabled = false; // as the settings' switch hands it over
    m.update(destination);
    ASSERT_TRUE(waitFor([&] { return stateOf("a.jpg") == UploadItemState::completed; }));
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg"));
    EXPECT_FALSE(happensWithin([&] { return sent() > 1 || m.pendingCount() != 2; }, 5));
    EXPECT_EQ(m.state(), UploadManager::ManagerState::idle);
    EXPECT_TRUE(QFile::exists(queue() + "/b.jpg"));
    m.retryFailed();
    m.resume();
    EXPECT_FALSE(happensWithin([&] { return sent() > 1; }));

    destination.enabled = true;
    m.update(destination);
    ASSERT_TRUE(waitFor([&] { return sent() == 3 && idleAndEmpty(); }));
}

TEST_F(HttpQueue, APhotoSentButNotTidiedIsNotSentAgain)
{
    // A folder where the photo's name in the done folder should go: the move fails, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(done() + "/a.jpg/inside"));
    const QString path = addPhoto("a.jpg");
    UploadManager& m = start(PostUploadAction::move);
    ASSERT_TRUE(waitFor([&] { return m.failedCount() == 1; }));
    EXPECT_TRUE(item("a.jpg")->errorMessage->startsWith("Uploaded, but"));
    EXPECT_TRUE(QFile::exists(path));
    EXPECT_TRUE(QFile::exists(path + ".plist"));
    EXPECT_FALSE(happensWithin([&] { return sent() > 1; }, 5)); // retries

    ASSERT_TRUE(QDir(done() + "/a.jpg").removeRecursively());
    m.retryFailed();
    EXPECT_TRUE(m.items().isEmpty());
    EXPECT_TRUE(QFileInfo(done() + "/a.jpg").isFile());
    EXPECT_TRUE(QFile::exists(done() + "/a.jpg.plist"));
    EXPECT_EQ(sent(), 1);
}

TEST_F(HttpQueue, RemovingTheRunningUploadLetsTheNextOneGo)
{
    fault({.delay = 1000ms});
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return sent() == 1; }));
    m.removeItem(item("a.jpg")->id);
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg"));
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg.plist"));
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty(); }));
    EXPECT_EQ(sent(), 2);
}

TEST_F(HttpQueue, ReuploadMovesThePairBackOrNothing)
{
    destination.postAction = PostUploadAction::move;
    QDir().mkpath(done());
    for (const QString& name : QStringList{"a.jpg", "a.jpg.plist", "b.jpg", "b.jpg.plist"}) {
        QFile f(done() + "/" + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    addPhoto("b.jpg", {}, false); // the queue already holds a b.jpg
    manager = std::make_unique<UploadManager>(destination);
    EXPECT_EQ(manager->doneOnDiskCount(), 0); // counted off the GUI thread
    ASSERT_TRUE(waitFor([&] { return manager->doneOnDiskCount() == 2; }));
    EXPECT_FALSE(manager->reuploadFromDone(done() + "/b.jpg"));
    EXPECT_TRUE(QFile::exists(done() + "/b.jpg"));
    EXPECT_TRUE(QFile::exists(done() + "/b.jpg.plist"));
    EXPECT_TRUE(manager->reuploadFromDone(done() + "/a.jpg"));
    EXPECT_TRUE(QFile::exists(queue() + "/a.jpg.plist"));
    ASSERT_TRUE(waitFor([&] { return manager->doneOnDiskCount() == 1; }));
}

TEST_F(HttpQueue, ReassignChangesOnlyTheTopLevelCode)
{
    const QString path = addPhoto("a.jpg",
        {{"code", "OLD"}, {"n", 3},
            {"compositeMetaData", QVariantMap{{"code", "inner"}, {"colorSettings", QVariantMap{{"k", 1}}}}}});
    destination.enabled = false;
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return m.items().size() == 1; })); // the scan lists off the GUI thread
    m.reassignItem(m.items()[0].id, "NEW");
    EXPECT_EQ(m.items()[0].metadata["code"], "NEW");
    const QVariantMap stored = PropertyList::readFile(path + ".plist")->toMap();
    EXPECT_EQ(stored["code"], "NEW");
    EXPECT_EQ(stored["n"], qint64(3));
    EXPECT_EQ(stored["compositeMetaData"].toMap()["code"], "inner");
}

TEST_F(HttpQueue, ABodyWrittenAheadNeverCarriesStaleData)
{
    // The next photo's body is made while the running one is sent.
    fault({.delay = 1000ms});
    addPhoto("a.jpg");
    const QString b = addPhoto("b.jpg");
    const QString c = addPhoto("c.jpg");
    FileEvents bChecked(b, IN_CLOSE_NOWRITE);
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return sent() == 1; }));
    // The next photo's body is made ahead, its photo read to be checked.
    ASSERT_TRUE(waitFor([&] { return bChecked.count() > 0; }));
    m.reassignItem(item("b.jpg")->id, "NEW");
    ASSERT_TRUE(waitFor([&] { return sent() == 3 && idleAndEmpty(); }));
    const QList<ServiceStub::Request> requests = stub.requests().mid(stub.requests().size() - 2);
    EXPECT_TRUE(requests[0].body.contains("filename=\"b.jpg\""));
    EXPECT_TRUE(requests[0].body.contains("<code>NEW</code>"));
    EXPECT_FALSE(requests[0].body.contains("<code>AB12</code>"));
    EXPECT_TRUE(requests[1].body.contains("filename=\"c.jpg\""));
    EXPECT_FALSE(QFile::exists(b));
    EXPECT_FALSE(QFile::exists(c));
    EXPECT_TRUE(photosLetGo());
}

TEST_F(HttpQueue, ARefreshMergesNewPhotosInNameOrderAndDropsVanishedOnes)
{
    destination.enabled = false; // lists, never sends
    for (const QString& name : QStringList{"b.jpg", "d.jpg", "gone.jpg"})
        addPhoto(name);
    manager = std::make_unique<UploadManager>(destination);
    UploadManager& m = *manager;
    QSignalSpy finished(&m, &UploadManager::scanFinished);
    m.refreshItems();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(m.totalItems(), 3);
    const QUuid b = item("b.jpg")->id;

    for (const QString& name : QStringList{"e.jpg", "a.jpg", "c.jpg"})
        addPhoto(name);
    ASSERT_TRUE(QFile::remove(queue() + "/gone.jpg"));
    QDir().mkpath(done());
    QFile(done() + "/x.JPG").open(QIODevice::WriteOnly);
    m.refreshItems();
    EXPECT_EQ(m.totalItems(), 3); // taken later, in one step
    ASSERT_TRUE(finished.wait(10000));
    QStringList names;
    for (const UploadItem& i : m.items())
        names << i.filename;
    EXPECT_EQ(names, (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(item("b.jpg")->id, b); // listed items stay what they were
    EXPECT_EQ(m.doneOnDiskCount(), 1);
}

TEST_F(HttpQueue, ARefreshOfAStoppedQueueListsButNeverSends)
{
    addPhoto("a.jpg");
    manager = std::make_unique<UploadManager>(destination);
    UploadManager& m = *manager;
    QSignalSpy finished(&m, &UploadManager::scanFinished);
    m.refreshItems();
    ASSERT_TRUE(finished.wait(10000));
    ASSERT_EQ(m.totalItems(), 1);
    EXPECT_FALSE(happensWithin([&] { return sent() > 0 || m.pendingCount() != 1; }));

    // Once the queue starts, what the refresh listed goes too, though no scan finds it new.
    m.startScanning();
    EXPECT_TRUE(waitFor([&] { return sent() == 1 && m.pendingCount() == 0; }));
}

TEST_F(HttpQueue, APhotoJoiningALongQueueTakesItsPlaceByName)
{
    destination.enabled = false;
    QStringList expected;
    for (int i = 0; i < 40; ++i) {
        expected << QStringLiteral("n%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
        addPhoto(expected.back());
    }
    manager = std::make_unique<UploadManager>(destination);
    QSignalSpy finished(manager.get(), &UploadManager::scanFinished);
    manager->refreshItems();
    ASSERT_TRUE(finished.wait(10000));
    for (const QString& name : QStringList{"n20a.jpg", "a.jpg", "z.jpg", "n00.JPG"}) {
        addPhoto(name);
        expected << name;
        manager->refreshItems();
        ASSERT_TRUE(finished.wait(10000)) << name.toStdString();
    }
    std::ranges::sort(expected, {}, [](const QString& n) { return n.toUcs4(); });
    QStringList names;
    for (const UploadItem& i : manager->items())
        names << i.filename;
    EXPECT_EQ(names, expected);
}

TEST_F(HttpQueue, TheBannerReadsTheQueue)
{
    fault({.delay = 1500ms});
    addPhoto("a.jpg");
    addPhoto("b.jpg");
    UploadManager& m = start(PostUploadAction::move);
    const UploadBannerSource& banner = m;
    QSignalSpy changed(&m, &UploadBannerSource::bannerChanged);
    ASSERT_TRUE(waitFor([&] { return banner.bannerState() == UploadBannerState::uploading; }));
    EXPECT_EQ(banner.uploadingCount(), 1);
    EXPECT_EQ(banner.pendingCount(), 1);
    EXPECT_EQ(banner.totalItems(), 2);
    EXPECT_TRUE(banner.isScanning());
    EXPECT_TRUE(banner.isEnabled());
    ASSERT_TRUE(waitFor([&] { return banner.byteProgress() && banner.byteProgress()->current > 0; }));
    EXPECT_EQ(banner.byteProgress()->total, item("a.jpg")->totalBytes);
    m.pause();
    EXPECT_EQ(banner.bannerState(), UploadBannerState::paused);
    EXPECT_FALSE(banner.byteProgress().has_value());
    EXPECT_FALSE(banner.isScanning());
    m.resume();
    ASSERT_TRUE(waitFor([&] { return banner.doneOnDiskCount() == 2 && banner.totalItems() == 0; }));
    EXPECT_EQ(banner.doneCount(), banner.doneOnDiskCount());
    EXPECT_EQ(banner.bannerState(), UploadBannerState::idle);
    EXPECT_FALSE(banner.byteProgress().has_value());
    EXPECT_GT(changed.count(), 4);
}

/// An HTTP receiver that takes every post whole, answers 200 and keeps what came.
struct Receiver {
    QTcpServer server;
    QByteArray received;
    int posts = 0;

    explicit Receiver(const QHostAddress& address, quint16 port = 0)
    {
        EXPECT_TRUE(server.listen(address, port)) << server.errorString().toStdString();
        QObject::connect(&server, &QTcpServer::newConnection, [this] {
            QTcpSocket* socket = server.nextPendingConnection();
            auto request = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                *request += socket->readAll();
                const qsizetype headEnd = request->indexOf("\r\n\r\n");
                const QByteArray name = "Content-Length: ";
                const qsizetype at = request->indexOf(name);
                if (headEnd < 0 || at < 0)
                    return;
                const qint64 length
                    = request->mid(at + name.size(), request->indexOf("\r\n", at) - at - name.size()).toLongLong();
                if (request->size() < headEnd + 4 + length)
                    return;
                received += *request;
                ++posts;
                socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
                socket->disconnectFromHost();
            });
        });
    }
};

// Photos go where the operator sent them or nowhere: the factory service
// (a receiver of the test's own here) never gets a photo meant for a URL
// that cannot be used.
TEST_F(HttpQueue, AnUploadURLThatCannotBeUsedStopsTheQueueAndSendsNowhereElse)
{
    if (!qEnvironmentVariableIsSet("QUORVEX_SERVICE_URL")) {
        // The factory upload URL is fixed at start: this test runs again with it on a port of its choosing.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEX_SERVICE_URL", QStringLiteral("http://127.0.0.1:%1").arg(port));
        testsupport::rerunCurrentTest("env", {}, environment);
        return;
    }
    Receiver factory(QHostAddress::LocalHost, quint16(QUrl(qEnvironmentVariable("QUORVEX_SERVICE_URL")).port()));
    ASSERT_EQ(AppSettings::factoryDefaults().uploadURL, qEnvironmentVariable("QUORVEX_SERVICE_URL") + "/upload");
    struct Case {
        const char* url;
        const char* reason;
    };
    for (const Case c : {Case{"", "The upload URL is empty."},
             Case{"http://203.0.113.10/upload",
                 "The upload URL must use https, or http for a host on the local network (a private or link-local "
                 "address, a .local name, or this computer)."},
             Case{"https://operator:secret@photos.example.com/upload",
                 "The upload URL may hold no user name, password or fragment."}}) {
        SCOPED_TRACE(c.url);
        destination = makeDestination();
        destination.http = UploadDestination::HTTPConfig{QString::fromUtf8(c.url)};
        const int before = sent();
        addPhoto("a.jpg");
        ptptest::LogCapture log;
        UploadManager& m = start();
        ASSERT_TRUE(waitFor([&] { return item("a.jpg") != nullptr; }));
        EXPECT_EQ(m.stopReason(), QString::fromUtf8(c.reason));
        EXPECT_EQ(static_cast<const UploadBannerSource&>(m).stopReason(), QString::fromUtf8(c.reason));
        EXPECT_TRUE(m.uploadURL().isEmpty());
        EXPECT_FALSE(waitFor([&] { return factory.posts > 0 || stateOf("a.jpg") != UploadItemState::pending; }, 1s));
        EXPECT_TRUE(QFile::exists(queue() + "/a.jpg"));
        const QString lines = log.lines({"upload"}).join("\n");
        EXPECT_TRUE(lines.contains("cannot be used")) << lines.toStdString();
        EXPECT_FALSE(lines.contains("secret")) << lines.toStdString();

        // Mended in the settings: the photo goes, to the URL given.
        QSignalSpy stopChanged(&m, &UploadManager::stopReasonChanged);
        UploadDestination mended = destination;
        mended.http = UploadDestination::HTTPConfig{stub.url("/upload")};
        m.update(mended);
        EXPECT_EQ(stopChanged.count(), 1);
        EXPECT_FALSE(m.stopReason());
        ASSERT_TRUE(waitFor([&] { return sent() == before + 1 && idleAndEmpty(); }));
    }
    EXPECT_EQ(factory.posts, 0);
    EXPECT_TRUE(factory.received.isEmpty());
}

// A studio's own receiver on the local network takes plain http: private
// addresses given to the loopback of a network of the test's own.
TEST_F(HttpQueue, PlainHttpToAHostOnTheLocalNetworkIsSentThere)
{
    if (!qEnvironmentVariableIsSet("QUORVEX_PRIVATE_ADDRESSES")) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QUORVEX_PRIVATE_ADDRESSES", "1");
        testsupport::rerunCurrentTest("unshare",
            {"-n", "sh", "-c",
                "ip link set lo up && ip addr add 192.168.77.1/32 dev lo && ip addr add 10.1.2.3/32 dev lo && "
                "ip addr add fd00:77::1/128 dev lo && exec \"$0\" \"$1\""},
            environment);
        return;
    }
    for (const char* host : {"192.168.77.1", "10.1.2.3", "[fd00:77::1]"}) {
        SCOPED_TRACE(host);
        Receiver receiver{QHostAddress(QString::fromLatin1(host).remove('[').remove(']'))};
        destination = makeDestination();
        destination.http = UploadDestination::HTTPConfig{
            QStringLiteral("http://%1:%2/upload").arg(QString::fromLatin1(host)).arg(receiver.server.serverPort())};
        const int before = sent();
        addPhoto("a.jpg");
        UploadManager& m = start();
        EXPECT_FALSE(m.stopReason());
        ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && receiver.posts == 1; }));
        EXPECT_TRUE(receiver.received.startsWith("POST /upload HTTP/1.1")) << receiver.received.left(200).toStdString();
        EXPECT_TRUE(receiver.received.contains("filename=\"a.jpg\""));
        EXPECT_EQ(sent(), before); // nothing reached the service stand-in
    }
}

// A folder where a sent photo's success cannot be written: a photo sent now
// could never leave the queue and would go again at every start, so nothing
// is sent, and the queue says which folder and why.
TEST_F(HttpQueue, AReadOnlyFolderStopsTheQueueAtEveryStartAndSaysWhich)
{
    RUN_IN_MOUNT_NAMESPACE();
    for (const bool documents : {false, true}) {
        SCOPED_TRACE(documents ? "the documents folder" : "the queue folder");
        destination = makeDestination();
        addPhoto("a.jpg");
        const QString folder = documents ? Paths::documentsDirectory() : queue();
        testsupport::ReadOnlyFolder readOnly(folder);
        ASSERT_TRUE(readOnly.isMounted());
        const int before = sent();
        for (int run = 0; run < 3; ++run) {
            UploadManager& m = start(PostUploadAction::move);
            ASSERT_TRUE(waitFor([&] { return item("a.jpg") && m.stopReason(); })) << run;
            EXPECT_EQ(*m.stopReason(), "Read-only: " + folder + " cannot be changed");
            EXPECT_FALSE(waitFor([&] { return sent() > before; }, 500ms)) << run;
            EXPECT_EQ(m.state(), UploadManager::ManagerState::idle);
        }
        QSignalSpy stopChanged(manager.get(), &UploadManager::stopReasonChanged);
        readOnly.writable();
        manager->refreshItems();
        ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && QFile::exists(done() + "/a.jpg"); }));
        EXPECT_EQ(sent(), before + 1);
        EXPECT_FALSE(manager->stopReason());
        EXPECT_EQ(stopChanged.count(), 1);
    }
}

TEST_F(HttpQueue, AFolderWithoutPermissionStopsTheQueueAndSaysSo)
{
    RUN_WITHOUT_PERMISSION_OVERRIDE();
    addPhoto("a.jpg");
    const auto readOnly
        = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    ASSERT_TRUE(QFile::setPermissions(queue(), readOnly));
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return item("a.jpg") && m.stopReason(); }));
    EXPECT_EQ(*m.stopReason(), "No permission: " + queue() + " cannot be changed");
    EXPECT_FALSE(waitFor([&] { return sent() > 0; }, 500ms));
    ASSERT_TRUE(QFile::setPermissions(queue(), readOnly | QFile::WriteOwner));
    m.refreshItems();
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && sent() == 1; }));
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg"));
}

// A photo another account copied in without letting us read it is whole,
// only unreadable: its row gives the system's reason, nothing of it is
// posted, and once it may be read the next automatic try sends it.
TEST_F(HttpQueue, APhotoThatMayNotBeReadSaysWhyAndIsSentOnceItMay)
{
    RUN_WITHOUT_PERMISSION_OVERRIDE();
    const QString locked = addPhoto("locked.jpg");
    addPhoto("good.jpg");
    ASSERT_TRUE(QFile::setPermissions(locked, QFile::WriteOwner));
    start(PostUploadAction::move);
    ASSERT_TRUE(waitFor([&] {
        return item("locked.jpg") && item("locked.jpg")->outcome == UploadItem::Outcome::failed
            && QFile::exists(done() + "/good.jpg");
    }));
    EXPECT_EQ(item("locked.jpg")->errorMessage, "Cannot read file: Permission denied");
    EXPECT_EQ(postsOf("locked.jpg", 0), 0);
    EXPECT_TRUE(QFile::exists(locked));

    ASSERT_TRUE(QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner));
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && QFile::exists(done() + "/locked.jpg"); }));
    EXPECT_EQ(postsOf("locked.jpg", 0), 1);
    EXPECT_EQ(sent(), 2);
}

TEST_F(HttpQueue, AFullDiskStopsTheQueueAndSaysSo)
{
    RUN_IN_MOUNT_NAMESPACE();
    testsupport::SmallDisk disk(queue(), 1 << 20);
    ASSERT_TRUE(disk.isMounted());
    addPhoto("a.jpg");
    disk.fill();
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] { return item("a.jpg") && m.stopReason(); }));
    EXPECT_EQ(*m.stopReason(), "Full: " + queue() + " cannot be changed");
    EXPECT_FALSE(waitFor([&] { return sent() > 0; }, 500ms));
    disk.free();
    m.refreshItems();
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && sent() == 1; }));
}

namespace {

void writeRaw(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0) << path.constData();
    ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
    ::close(fd);
}

} // namespace

// Files the program never wrote: only whole photos with sound sidecars leave
// the queue; the others are listed as failed with their reason, never sent,
// never deleted, and a link is never followed.
TEST_F(HttpQueue, OnlyPhotosTheProgramCanStandBehindLeaveTheQueue)
{
    ptptest::LogCapture log;
    const QVariantMap sidecar{{"code", "AB12"}};
    QDir().mkpath(queue());
    const QString secret = dir.filePath("outside.jpg");
    QFile outside(secret);
    ASSERT_TRUE(outside.open(QIODevice::WriteOnly));
    outside.write("\xFF\xD8 a file of the system, not a photo \xFF\xD9");
    outside.close();
    struct Case {
        QByteArray name; // as the file system holds it
        QByteArray bytes; // none for the link
        QVariantMap sidecar;
        QString shownName;
        QString row;
    };
    const QList<Case> cases{
        {"empty.jpg", "", sidecar, "empty.jpg", "Not a whole photo: the file is empty"},
        {"cut.jpg", "\xFF\xD8" + QByteArray(4000, 'x'), sidecar, "cut.jpg", "Not a whole photo: the JPEG is cut short"},
        {"text.jpg", "no photo at all", sidecar, "text.jpg", "Not a whole photo: the file is no JPEG"},
        {"link.jpg", {}, sidecar, "link.jpg", "A link, not a photo"},
        {"caf\xE9.jpg", "\xFF\xD8 latin-1 name \xFF\xD9", sidecar, "caf\\xE9.jpg",
            "The file name is not valid UTF-8: rename it in the folder"},
        {"typed.jpg", "\xFF\xD8 typed \xFF\xD9", {{"code", 42}, {"account", "studio"}}, "typed.jpg",
            "The sidecar cannot be read"},
    };
    const QByteArray folder = QFile::encodeName(queue());
    for (const Case& c : cases) {
        const QByteArray path = folder + '/' + c.name;
        if (c.name == "link.jpg")
            ASSERT_EQ(::symlink(QFile::encodeName(secret).constData(), path.constData()), 0);
        else
            writeRaw(path, c.bytes);
        const auto plist = PropertyList::encode(c.sidecar, PropertyList::Format::xml);
        ASSERT_TRUE(plist.has_value());
        writeRaw(path + ".plist", *plist);
    }
    addPhoto("good.jpg");
    UploadManager& m = start();
    ASSERT_TRUE(waitFor([&] {
        return m.failedCount() == qsizetype(cases.size()) && sent() == 1 && !m.isScanInFlight()
            && m.state() == UploadManager::ManagerState::idle;
    }));
    EXPECT_TRUE(stub.requests().back().body.contains("filename=\"good.jpg\""));
    for (const Case& c : cases) {
        const UploadItem* listed = item(c.shownName);
        ASSERT_NE(listed, nullptr) << c.shownName.toStdString();
        EXPECT_EQ(manager->stateOf(*listed), UploadItemState::failed) << c.shownName.toStdString();
        EXPECT_EQ(listed->errorMessage, c.row) << c.shownName.toStdString();
    }
    EXPECT_TRUE(log.lines({"upload"}).join("\n").contains("\"code\" is a number, not a text"));
    EXPECT_FALSE(m.isRetryArmed()); // they wait for the operator, not for a timer

    // The operator's retry finds them as they were; nothing goes, nothing is deleted.
    m.retryFailed();
    ASSERT_TRUE(waitFor(
        [&] { return m.failedCount() == qsizetype(cases.size()) && m.state() == UploadManager::ManagerState::idle; }));
    EXPECT_EQ(sent(), 1);
    for (const Case& c : cases) {
        struct stat info { };
        EXPECT_EQ(::lstat((folder + '/' + c.name).constData(), &info), 0) << c.shownName.toStdString();
    }
    for (const ServiceStub::Request& request : stub.requests())
        EXPECT_FALSE(request.body.contains("a file of the system")) << "the link's target was sent";

    // Removing the link removes the link, never what it points to; a name that names no file is not touched.
    EXPECT_TRUE(m.removeItem(item("link.jpg")->id));
    EXPECT_FALSE(QFileInfo(queue() + "/link.jpg").isSymLink());
    EXPECT_TRUE(QFile::exists(secret));
    EXPECT_FALSE(m.removeItem(item("caf\\xE9.jpg")->id));
    struct stat info { };
    EXPECT_EQ(::lstat((folder + "/caf\xE9.jpg").constData(), &info), 0);
}

// While the operator holds the queue nothing of the next photos is made or
// sent, whatever the photo on its way was doing: its body being written,
// posted (the service holding its answer) or, once sent, being moved. Only a
// post already on its way ends: once a.jpg's answer is in, b.jpg's may be
// (it follows at once), and it goes no more than once.
TEST_F(HttpQueue, APausedQueueWritesNoBodyAndSendsNothingUntilResumed)
{
    for (const Moment moment : {Moment::writingBody, Moment::posting, Moment::tidying}) {
        SCOPED_TRACE(int(moment));
        destination = makeDestination();
        const int before = sent();
        for (const QString name : {"a.jpg", "b.jpg", "c.jpg"})
            addCameraPhoto(name);
        if (moment == Moment::posting)
            fault({.delay = 800ms});
        manager = std::make_unique<UploadManager>(destination);
        UploadManager& m = *manager;
        // The next photos' files, read (to be checked or sent) after the pause;
        // b.jpg's post may follow a.jpg's answer at once while a.jpg is tidied.
        std::vector<std::unique_ptr<FileEvents>> reads;
        int sentWhenPaused = -1;
        int mayEnd = 0; // b.jpg, when it may be on its way
        bool paused = false;
        const auto pause = [&] {
            m.pause();
            paused = true;
            for (const QString name : {"b.jpg", "c.jpg"}) {
                if (moment != Moment::tidying || name != QLatin1String("b.jpg"))
                    reads.push_back(std::make_unique<FileEvents>(queue() + "/" + name, IN_OPEN));
            }
            sentWhenPaused = sent();
            mayEnd = moment == Moment::tidying && postsOf("b.jpg", before) == 0 ? 1 : 0;
        };
        const auto readsAfterPause = [&] {
            int n = 0;
            for (const auto& r : reads)
                n += r->count();
            return n;
        };
        actWhen("a.jpg", moment, before, pause);
        m.startScanning();
        ASSERT_TRUE(waitFor([&] { return paused; }));

        // The photo on its way ends its phase; nothing else is made or sent.
        EXPECT_FALSE(happensWithin(
            [&] { return readsAfterPause() > 0 || sent() > sentWhenPaused + mayEnd || postsOf("c.jpg", before) > 0; },
            6))
            << readsAfterPause() << " photos read, " << sent() - sentWhenPaused << " posts while paused";
        EXPECT_EQ(m.state(), UploadManager::ManagerState::paused);
        EXPECT_EQ(m.uploadingCount(), 0);
        EXPECT_TRUE(QFile::exists(queue() + "/c.jpg"));
        EXPECT_EQ(postsOf("c.jpg", before), 0);
        EXPECT_LE(postsOf("b.jpg", before), moment == Moment::tidying ? 1 : 0);
        EXPECT_EQ(QFile::exists(queue() + "/b.jpg"), postsOf("b.jpg", before) == 0);
        EXPECT_EQ(QFile::exists(queue() + "/a.jpg"), moment != Moment::tidying);
        EXPECT_TRUE(photosLetGo());

        m.resume();
        ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && QDir(queue()).entryList(QDir::Files).isEmpty(); }, 30s));
        EXPECT_EQ(postsOf("b.jpg", before), 1);
        EXPECT_EQ(postsOf("c.jpg", before), 1);
        // A post abandoned while the service held its answer went again.
        EXPECT_EQ(postsOf("a.jpg", before), moment == Moment::posting ? 2 : 1);
        stub.clearFaults();
        manager.reset();
    }
}

// The service's answer is in, but the operator's pause comes before it is
// read on the GUI thread: the photo was delivered, so it is done, and never
// sent again after the resume.
TEST_F(HttpQueue, AnAnswerThatCrossesThePauseCountsAndThePhotoIsNotSentAgain)
{
    std::atomic<bool> guiHeld{false};
    std::atomic<bool> held{false};
    std::unique_ptr<PacedPeer> peer;
    // The GUI thread is held until the transport has read the answer and
    // handed it over, then pauses: the answer waits behind the pause.
    const auto holdThenPause = [&] {
        held = true;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!(peer->closedByTheOtherSide() > 0 && threadsAsleep("http-upload"))
            && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        manager->pause();
        guiHeld = true;
    };
    peer = std::make_unique<PacedPeer>([&](int connection) {
        const PacedPeer::Conduct closing{
            .answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
        if (connection > 0)
            return closing;
        return PacedPeer::Conduct{
            .answer = closing.answer,
            .beforeAnswer =
                [&] {
                    // On the peer's thread: the GUI thread is held before the answer goes.
                    QMetaObject::invokeMethod(manager.get(), holdThenPause, Qt::QueuedConnection);
                    while (!held)
                        std::this_thread::yield();
                },
        };
    });
    ASSERT_TRUE(peer->isListening());
    destination.http = UploadDestination::HTTPConfig{peer->url()};
    const QByteArray photo = addCameraPhoto("a.jpg");
    addCameraPhoto("b.jpg");
    UploadManager& m = start(PostUploadAction::move);
    ASSERT_TRUE(waitFor([&] { return guiHeld.load(); }, 30s));
    EXPECT_EQ(peer->closedByTheOtherSide(), 1);
    EXPECT_EQ(m.state(), UploadManager::ManagerState::paused);

    // The answer, read after the pause, still counts: a.jpg is done.
    ASSERT_TRUE(waitFor([&] { return QFile::exists(done() + "/a.jpg"); }));
    QFile moved(done() + "/a.jpg");
    ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
    EXPECT_EQ(moved.readAll(), photo);
    EXPECT_FALSE(QFile::exists(queue() + "/a.jpg"));
    // b.jpg follows a.jpg's answer at once: it may be on its way already, and then it ends.
    const QList<QByteArray> whilePaused = peer->bodies();
    ASSERT_GE(whilePaused.size(), 1);
    EXPECT_TRUE(whilePaused[0].contains("filename=\"a.jpg\""));

    m.resume();
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && QFile::exists(done() + "/b.jpg"); }, 30s));
    const QList<QByteArray> bodies = peer->bodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies[0].contains("filename=\"a.jpg\""));
    EXPECT_TRUE(bodies[1].contains("filename=\"b.jpg\""));
}

namespace {

/// A file mounted over itself for the life of the object (in a private mount
/// namespace): it can be read, but the system refuses to remove or rename it.
class PinnedFile {
public:
    explicit PinnedFile(const QString& path)
        : m_path(QFile::encodeName(path))
    {
        m_pinned = ::mount(m_path.constData(), m_path.constData(), nullptr, MS_BIND, nullptr) == 0;
        if (!m_pinned)
            ADD_FAILURE() << "cannot pin " << m_path.constData() << ": " << std::strerror(errno);
    }
    ~PinnedFile()
    {
        if (m_pinned)
            ::umount2(m_path.constData(), MNT_DETACH);
    }
    PinnedFile(const PinnedFile&) = delete;
    PinnedFile& operator=(const PinnedFile&) = delete;

private:
    QByteArray m_path;
    bool m_pinned = false;
};

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

} // namespace

// The done folder on a disk of its own: a sent photo is done only once it has
// left the queue folder, whole in the done folder with its sidecar. A copy
// that does not fit, or a photo the system will not let leave the queue
// folder, keeps the photo listed as sent but not moved; it is never sent again.
TEST_F(HttpQueue, APhotoMovedToADoneFolderOnAnotherDiskIsDoneOnlyOnceItLeftTheQueue)
{
    RUN_IN_MOUNT_NAMESPACE();
    enum class Case { fits, doneDiskTooSmall, photoCannotLeave };
    for (const Case c : {Case::fits, Case::doneDiskTooSmall, Case::photoCannotLeave}) {
        SCOPED_TRACE(int(c));
        destination = makeDestination();
        testsupport::SmallDisk disk(done(), c == Case::doneDiskTooSmall ? 4 << 20 : 64 << 20);
        ASSERT_TRUE(disk.isMounted());
        const qsizetype before = stub.requests().size();
        const QByteArray photo = addCameraPhoto("a.jpg");
        const QString path = queue() + "/a.jpg";
        std::optional<PinnedFile> pinned;
        if (c == Case::photoCannotLeave)
            pinned.emplace(path);
        UploadManager& m = start(PostUploadAction::move);
        ASSERT_TRUE(waitFor([&] {
            return m.state() == UploadManager::ManagerState::idle
                && (m.failedCount() == 1 || (m.items().isEmpty() && QFile::exists(done() + "/a.jpg")));
        }));
        EXPECT_EQ(postsOf("a.jpg", before), 1);
        if (c == Case::fits) {
            EXPECT_EQ(m.failedCount(), 0);
            EXPECT_EQ(contentOf(done() + "/a.jpg"), photo);
            EXPECT_TRUE(QFile::exists(done() + "/a.jpg.plist"));
            EXPECT_EQ(QDir(done()).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.jpg", "a.jpg.plist"}));
            EXPECT_EQ(QDir(queue()).entryList(QDir::Files | QDir::Hidden), QStringList());
            continue;
        }
        ASSERT_EQ(m.failedCount(), 1);
        const QString row = item("a.jpg")->errorMessage.value_or("");
        EXPECT_TRUE(row.startsWith("Uploaded, but ")) << row.toStdString();
        EXPECT_TRUE(row.contains(c == Case::doneDiskTooSmall ? "No space left on device" : "could not be removed"))
            << row.toStdString();
        EXPECT_EQ(contentOf(path), photo);
        EXPECT_TRUE(QFile::exists(path + ".plist"));
        if (c == Case::doneDiskTooSmall) { // nothing of it is left half-written
            EXPECT_EQ(QDir(done()).entryList(QDir::Files | QDir::Hidden), QStringList());
        }
        // The retries only try to tidy it; the service has it once.
        EXPECT_FALSE(happensWithin([&] { return postsOf("a.jpg", before) > 1; }, 12));
        m.retryFailed();
        EXPECT_FALSE(happensWithin([&] { return postsOf("a.jpg", before) > 1; }, 6));
        EXPECT_EQ(m.failedCount(), 1);
        manager.reset();
    }
}

// A sidecar that is a link is never moved or followed. One that turned into
// a link while its photo was sent: with "move" the photo stays in the queue
// as sent but not moved and the link where it was; with "delete" the link
// itself goes. A done photo with such a sidecar is not taken back.
TEST_F(HttpQueue, ALinkedSidecarIsNeverMovedWithItsPhoto)
{
    const QString elsewhere = dir.filePath("elsewhere.plist");
    const QByteArray kept = *PropertyList::encode(QVariantMap{{"code", "OTHER"}}, PropertyList::Format::xml);
    for (const PostUploadAction action : {PostUploadAction::move, PostUploadAction::deleteFiles}) {
        SCOPED_TRACE(int(action));
        destination = makeDestination();
        QFile target(elsewhere);
        ASSERT_TRUE(target.open(QIODevice::WriteOnly));
        target.write(kept);
        target.close();
        const qsizetype before = stub.requests().size();
        const QByteArray photo = addCameraPhoto("a.jpg");
        const QString path = queue() + "/a.jpg";
        fault({.delay = 800ms});
        UploadManager& m = start(action);
        // The service holds the whole photo and its answer: the sidecar becomes a link now.
        ASSERT_TRUE(waitFor([&] { return stub.requests().size() > before; }));
        ASSERT_TRUE(QFile::remove(path + ".plist"));
        ASSERT_TRUE(QFile::link(elsewhere, path + ".plist"));
        ASSERT_TRUE(waitFor([&] { return m.state() == UploadManager::ManagerState::idle; }));
        EXPECT_EQ(contentOf(elsewhere), kept);
        EXPECT_FALSE(QFileInfo(done() + "/a.jpg.plist").isSymLink());
        EXPECT_FALSE(QFileInfo::exists(done() + "/a.jpg.plist"));
        if (action == PostUploadAction::move) {
            ASSERT_EQ(m.failedCount(), 1);
            EXPECT_TRUE(item("a.jpg")->errorMessage->startsWith("Uploaded, but "))
                << item("a.jpg")->errorMessage->toStdString();
            EXPECT_EQ(contentOf(path), photo);
            EXPECT_TRUE(QFileInfo(path + ".plist").isSymLink());
            EXPECT_FALSE(QFileInfo::exists(done() + "/a.jpg"));
            EXPECT_FALSE(happensWithin([&] { return postsOf("a.jpg", before) > 1; }, 12));
        } else {
            EXPECT_EQ(m.failedCount(), 0);
            EXPECT_FALSE(QFileInfo::exists(path));
            EXPECT_FALSE(QFileInfo(path + ".plist").isSymLink());
        }
        EXPECT_EQ(postsOf("a.jpg", before), 1);
        stub.clearFaults();
        manager.reset();
    }

    // Taken back from the done folder: both or neither, and a link is neither.
    destination = makeDestination();
    ASSERT_TRUE(QDir().mkpath(done()));
    QFile photo(done() + "/b.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("\xFF\xD8 done \xFF\xD9");
    photo.close();
    ASSERT_TRUE(QFile::link(elsewhere, done() + "/b.jpg.plist"));
    manager = std::make_unique<UploadManager>(destination);
    EXPECT_FALSE(manager->reuploadFromDone(done() + "/b.jpg"));
    EXPECT_TRUE(QFileInfo::exists(done() + "/b.jpg"));
    EXPECT_TRUE(QFileInfo(done() + "/b.jpg.plist").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(queue() + "/b.jpg"));
    EXPECT_FALSE(QFileInfo(queue() + "/b.jpg.plist").isSymLink());
    EXPECT_EQ(contentOf(elsewhere), kept);
}

// The next photo's post waits on the transport behind the running one, to
// follow it at once, but only while it is still what goes next: a photo that
// sorts before it and joins while one is posted goes first, and a queued
// photo the operator removes never goes.
TEST_F(HttpQueue, APostQueuedBehindTheRunningOneGoesOnlyWhileItIsStillNext)
{
    enum class Change { anEarlierPhotoJoins, theQueuedPhotoIsRemoved };
    for (const Change change : {Change::anEarlierPhotoJoins, Change::theQueuedPhotoIsRemoved}) {
        SCOPED_TRACE(int(change));
        destination = makeDestination();
        const qsizetype before = stub.requests().size();
        addCameraPhoto("a.jpg");
        addCameraPhoto("c.jpg");
        FileEvents cChecked(queue() + "/c.jpg", IN_CLOSE_NOWRITE);
        fault({.delay = 800ms, .count = 1});
        UploadManager& m = start();
        // a.jpg is whole at the service, its answer held; c.jpg's body is made (its photo read to be
        // checked) and queued behind it.
        ASSERT_TRUE(waitFor([&] { return stub.requests().size() > before; }));
        ASSERT_TRUE(waitFor([&] { return cChecked.count() > 0; }));
        QStringList expected{"a.jpg", "b.jpg", "c.jpg"};
        if (change == Change::anEarlierPhotoJoins) {
            addCameraPhoto("b.jpg");
            m.refreshItems();
            ASSERT_TRUE(waitFor([&] { return item("b.jpg") != nullptr; }));
        } else {
            ASSERT_TRUE(m.removeItem(item("c.jpg")->id));
            expected = {"a.jpg"};
        }
        ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && QDir(queue()).entryList(QDir::Files).isEmpty(); }, 30s));
        QStringList sentNames;
        for (const ServiceStub::Request& request : stub.requests().mid(before)) {
            const qsizetype at = request.body.indexOf("filename=\"") + 10;
            sentNames << QString::fromUtf8(request.body.mid(at, request.body.indexOf('"', at) - at));
        }
        EXPECT_EQ(sentNames, expected);
        EXPECT_TRUE(photosLetGo());
        manager.reset();
    }
}

// The next photo follows the last one's answer at once, before the GUI
// thread has even read that answer. A pause while the last one is tidied
// stops it there, over a slow uplink too (a photo there takes minutes): its
// connection is closed with the photo part way, and after the resume it goes
// once, whole.
TEST_F(HttpQueue, APauseStopsThePhotoThatFollowedTheLastAnswerAtOnce)
{
    PacedPeer peer([](int) { return PacedPeer::Conduct{.bytesPerSecond = 4 << 20}; });
    ASSERT_TRUE(peer.isListening());
    destination.http = UploadDestination::HTTPConfig{peer.url()};
    addCameraPhoto("a.jpg");
    const QByteArray second = addCameraPhoto("b.jpg");
    manager = std::make_unique<UploadManager>(destination);
    UploadManager& m = *manager;
    bool paused = false;
    actWhen("a.jpg", Moment::tidying, 0, [&] {
        m.pause();
        paused = true;
    });
    m.startScanning();
    ASSERT_TRUE(waitFor([&] { return paused; }, 30s));
    EXPECT_EQ(m.state(), UploadManager::ManagerState::paused);
    // b.jpg was on its way when the pause came, and its connection ends.
    ASSERT_TRUE(waitFor([&] { return peer.closedByTheOtherSide() >= 1; }));
    ASSERT_EQ(peer.bodies().size(), 1);
    EXPECT_TRUE(peer.bodies()[0].contains("filename=\"a.jpg\""));
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_TRUE(QFile::exists(queue() + "/b.jpg"));
    EXPECT_EQ(stateOf("b.jpg"), UploadItemState::pending);

    m.resume();
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && !QFile::exists(queue() + "/b.jpg"); }, 30s));
    const QList<QByteArray> bodies = peer.bodies();
    ASSERT_EQ(bodies.size(), 2);
    EXPECT_TRUE(bodies[1].contains("filename=\"b.jpg\""));
    EXPECT_TRUE(bodies[1].contains(second));
    EXPECT_EQ(peer.connections(), 2);
}

// The photo is read from its own file as it is sent: one written to or
// replaced meanwhile is never delivered torn (old bytes and new), nor is an
// old one delivered and the new one then deleted. The post ends before the
// request is whole, and the automatic retry sends the photo as it is now, once.
TEST_F(HttpQueue, APhotoChangedWhileItIsSentIsNeverDeliveredTorn)
{
    enum class Change { rewrittenInPlace, replaced };
    for (const Change change : {Change::rewrittenInPlace, Change::replaced}) {
        SCOPED_TRACE(int(change));
        destination = makeDestination();
        std::atomic<bool> readOn{false};
        // The first connection takes 1 MB of the photo and holds the rest until the photo has changed.
        PacedPeer peer([&readOn](int connection) {
            return connection == 0 ? PacedPeer::Conduct{.readsAtMost = 1 << 20, .readsOnWhen = &readOn}
                                   : PacedPeer::Conduct{};
        });
        ASSERT_TRUE(peer.isListening());
        destination.http = UploadDestination::HTTPConfig{peer.url()};
        const QByteArray before = addCameraPhoto("a.jpg");
        const QString path = queue() + "/a.jpg";
        start();
        ASSERT_TRUE(waitFor([&] { return peer.read() >= (1 << 20); }));

        QByteArray now = before;
        if (change == Change::rewrittenInPlace) {
            // A stretch not yet read, the size the same.
            now.replace(now.size() - (1 << 20), 4, "TORN");
            QFile photo(path);
            ASSERT_TRUE(photo.open(QIODevice::ReadWrite));
            ASSERT_TRUE(photo.seek(now.size() - (1 << 20)));
            ASSERT_EQ(photo.write("TORN"), 4);
        } else {
            now = cameraPhotoBytes("another", before.size());
            QFile photo(queue() + "/.a.part");
            ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
            ASSERT_EQ(photo.write(now), now.size());
            photo.close();
            ASSERT_EQ(
                ::rename(QFile::encodeName(photo.fileName()).constData(), QFile::encodeName(path).constData()), 0);
        }
        readOn = true;

        ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && !QFile::exists(path); }, 30s));
        const QList<QByteArray> bodies = peer.bodies();
        ASSERT_EQ(bodies.size(), 1);
        EXPECT_TRUE(bodies[0].contains(now));
        EXPECT_EQ(peer.connections(), 2); // the first ended with its request part way
        EXPECT_TRUE(photosLetGo());
        manager.reset();
    }
}

// What reaches the service is the photo byte for byte and its sidecar's
// values, each photo once and in name order, whatever its size against the
// pieces the body is copied in (a camera's 8 MiB, one byte more, a size of
// no round number).
TEST_F(HttpQueue, TheServiceReceivesEachPhotoAndItsSidecarValuesByteForByte)
{
    struct Photo {
        QString name;
        qsizetype size;
        QVariantMap sidecar;
    };
    const QList<Photo> photos{
        {"a.jpg", 8 << 20, {{"code", "AB12"}, {"keypw", "0a1b2c3d"}, {"email", "a@example.com"}}},
        {"b.jpg", (8 << 20) + 1, {{"code", "C&D<1>"}}},
        {"c.jpg", (1 << 20) + 3, {{"code", "EF34"}, {"Zed", ""}}},
    };
    QList<QByteArray> bytes;
    for (const Photo& p : photos) {
        const QString path = addPhoto(p.name, p.sidecar);
        bytes << cameraPhotoBytes(p.name, p.size);
        QFile photo(path);
        ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
        ASSERT_EQ(photo.write(bytes.last()), p.size);
    }
    const qsizetype before = stub.requests().size();
    start();
    ASSERT_TRUE(waitFor([&] { return idleAndEmpty() && QDir(queue()).entryList(QDir::Files).isEmpty(); }, 30s));
    const QList<ServiceStub::Request> requests = stub.requests().mid(before);
    ASSERT_EQ(requests.size(), photos.size());
    for (qsizetype i = 0; i < photos.size(); ++i) {
        SCOPED_TRACE(photos[i].name.toStdString());
        QByteArray contentType;
        for (const auto& [name, value] : requests[i].headers) {
            if (name.compare("content-type", Qt::CaseInsensitive) == 0)
                contentType = value;
        }
        const QByteArray marker = "boundary=";
        ASSERT_TRUE(contentType.startsWith("multipart/form-data; " + marker)) << contentType.toStdString();
        const QString boundary = QString::fromLatin1(contentType.mid(contentType.indexOf(marker) + marker.size()));
        UploadRequest::Metadata metadata;
        for (auto it = photos[i].sidecar.cbegin(); it != photos[i].sidecar.cend(); ++it)
            metadata.insert(it.key(), it.value().toString());
        const std::optional<QByteArray> expected
            = UploadRequest::multipartBody(bytes[i], photos[i].name, metadata, boundary);
        ASSERT_TRUE(expected);
        EXPECT_EQ(requests[i].body.size(), expected->size());
        EXPECT_TRUE(requests[i].body == *expected);
    }
    EXPECT_TRUE(photosLetGo());
}
