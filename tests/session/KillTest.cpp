// The road from the camera's downloads to the upload queues, in a child
// process killed at chosen moments of the store and the hand-off and then
// started again: every shot that reached the disk arrives exactly once, under
// its own customer's code, also where the HTTP queue sends and deletes its
// copies between the death and the next start.
#include "session/CaptureSessionStore.h"
#include "session/LeftoverFiler.h"
#include "session/SessionHandOff.h"

#include "camera/ScratchFolder.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "support/MemorySecretStore.h"
#include "support/TestSupport.h"
#include "upload/DestinationRegistry.h"
#include "upload/UploadManager.h"

#include "ServiceStub.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace std::chrono_literals;

namespace {

const QString kKeypw = QStringLiteral("5e1f0c9a");
const QStringList kCustomers{QStringLiteral("CUST-A"), QStringLiteral("CUST-B"), QStringLiteral("CUST-C")};
constexpr int kShots = 6;

struct Road {
    QString dir;
    QString sessions() const { return dir + QStringLiteral("/Sessions"); }
    QString scratch() const { return dir + QStringLiteral("/Scratch"); }
    QString defaults() const { return dir + QStringLiteral("/defaults.json"); }
};

QByteArray hashOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256)
                                          : QByteArray();
}

/// What a program start does before anything else, then the road: each
/// download stored under its own customer, then each customer's session handed off.
void runTheRoad(const Road& road)
{
    DefaultsStore defaults(road.defaults());
    MemorySecretStore secrets;
    DestinationRegistry registry(defaults, secrets);
    ScratchFolder scratch(road.scratch());
    const CaptureSessionStore store(road.sessions(), kKeypw);
    const SessionHandOff handOff(store, registry.destinations());
    const LeftoverFiler filer(store,
        ScratchAccess{scratch.path(), [](const QString& folder) { return ScratchFolder(folder).list(); },
            &ScratchFolder::remove, &ScratchFolder::tagOf});
    store.tidy(std::chrono::seconds(0));
    handOff.settleInterruptedHandOffs();
    // One download at a time, as they arrive.
    for (const QString& file : scratch.list())
        filer.fileTaggedLeftovers({file});
    const bool framed = qEnvironmentVariableIsSet("QUORVEX_ROAD_FRAMED");
    for (const QString& code : kCustomers) {
        if (framed)
            handOff.compositeAndMoveToForUpload(
                store.loadPhotos(code), code, QStringLiteral("studio7"), QStringLiteral("L9"));
        else
            handOff.moveToForUpload(store.loadPhotos(code), code, QStringLiteral("studio7"), QStringLiteral("L9"));
    }
}

struct Point {
    const char* name;
    int hits;

    /// As QUORVEX_CRASH_AT takes it.
    QString text() const { return QStringLiteral("%1:%2").arg(QLatin1String(name)).arg(hits); }
};

std::vector<Point> pointsAt(std::initializer_list<const char*> names)
{
    std::vector<Point> points;
    for (const char* name : names) {
        for (int hit : {1, 2, kShots})
            points.push_back({name, hit});
    }
    return points;
}

class KillRoad : public ::testing::Test {
protected:
    QTemporaryDir temp;
    Road road{temp.path()};
    QList<UploadDestination> queues;
    /// The customer each shot was taken for, by its bytes.
    std::map<QByteArray, QString> customerOf;

    /// The destinations enabled, each on a queue folder no other round used; `adjust` may change them.
    void enableQueues(const std::function<void(UploadDestination&)>& adjust = {})
    {
        static int round = 0;
        ++round;
        DefaultsStore defaults(road.defaults());
        MemorySecretStore secrets;
        DestinationRegistry registry(defaults, secrets);
        for (UploadDestination d : registry.destinations()) {
            d.enabled = true;
            d.queueFolderName = QStringLiteral("kill-%1-%2").arg(toRaw(d.kind)).arg(round);
            if (adjust)
                adjust(d);
            ASSERT_TRUE(registry.update(d));
            queues.append(d);
        }
    }

    /// A new road in `dir` with its queues and its shots.
    void freshRoad(const QString& dir, const std::function<void(UploadDestination&)>& adjust = {})
    {
        road = Road{dir};
        queues.clear();
        customerOf.clear();
        enableQueues(adjust);
        shoot();
    }

    /// The camera's part: every shot is on disk with the customer it was taken for.
    void shoot()
    {
        QDir().mkpath(road.scratch());
        for (int i = 0; i < kShots; ++i) {
            CaptureTag tag;
            tag.session = QUuid::createUuid();
            tag.code = kCustomers[i % kCustomers.size()];
            tag.account = QStringLiteral("studio7");
            tag.location = QStringLiteral("L9");
            tag.shot = QUuid::createUuid();
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(QColor::fromHsv(i * 50, 200, 200));
            QPainter(&picture).drawText(20, 20, QString::number(i));
            const QByteArray jpeg = *PlatformImage::jpegData(picture, 0.9);
            const auto saved = ScratchFolder::saveUnique(road.scratch(), QStringLiteral("IMG_%1").arg(i),
                QStringLiteral("jpg"), jpeg,
                *PropertyList::encode(QVariantMap{{SidecarKeys::capture, tag.toMap()}}, PropertyList::Format::xml));
            ASSERT_TRUE(saved);
            customerOf[hashOf(*saved)] = tag.code;
        }
    }

    /// The road in a child process, with `extra` in its environment; true when it died at `crashAt`.
    bool runChild(const QString& crashAt, const QProcessEnvironment& extra = {})
    {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(extra);
        env.insert(QStringLiteral("QUORVEX_TEST_CHILD"), QStringLiteral("1"));
        env.insert(QStringLiteral("QUORVEX_ROAD_DIR"), road.dir);
        if (!crashAt.isEmpty())
            env.insert(QStringLiteral("QUORVEX_CRASH_AT"), crashAt);
        child.setProcessEnvironment(env);
        child.setProgram(QCoreApplication::applicationFilePath());
        child.setArguments({QStringLiteral("--gtest_filter=KillRoadChild.DISABLED_RunTheRoad"),
            QStringLiteral("--gtest_also_run_disabled_tests")});
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.setStandardOutputFile(QProcess::nullDevice());
        child.start();
        EXPECT_TRUE(child.waitForStarted());
        EXPECT_TRUE(child.waitForFinished(60000));
        return child.exitStatus() == QProcess::CrashExit;
    }

    /// Every shot exactly once, with its own customer's code: `photos` are the files that arrived.
    void expectEachShotOnce(const QStringList& photos)
    {
        std::map<QByteArray, int> arrived;
        for (const QString& photo : photos) {
            const QByteArray hash = hashOf(photo);
            ++arrived[hash];
            ASSERT_TRUE(customerOf.contains(hash)) << photo.toStdString();
            const auto sidecar = PropertyList::readFile(photo + QStringLiteral(".plist"));
            ASSERT_TRUE(sidecar) << photo.toStdString();
            EXPECT_EQ(sidecar->toMap().value(QStringLiteral("code")).toString(), customerOf[hash]);
        }
        EXPECT_EQ(arrived.size(), customerOf.size());
        for (const auto& [hash, count] : arrived)
            EXPECT_EQ(count, 1) << "a shot sent twice";
    }

    static QStringList photosIn(const QString& folder)
    {
        QStringList photos;
        for (const QString& name : QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files))
            photos.append(folder + QLatin1Char('/') + name);
        return photos;
    }

    /// Nothing is left behind: Sessions and Scratch are empty, no queue holds a copy half made.
    void expectNothingLeft()
    {
        EXPECT_TRUE(QDir(road.sessions()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(road.sessions()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        EXPECT_TRUE(QDir(road.scratch()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        for (const UploadDestination& queue : queues) {
            const QDir folder(queue.queueFolderURL());
            EXPECT_TRUE(folder.entryList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden).isEmpty())
                << queue.queueFolderName.toStdString();
            for (const QString& name : folder.entryList({QStringLiteral("*.plist")}, QDir::Files))
                EXPECT_TRUE(folder.exists(name.chopped(6))) << "a sidecar without its photo: " << name.toStdString();
        }
    }
};

} // namespace

// Run only as the child of the tests below.
TEST(KillRoadChild, DISABLED_RunTheRoad)
{
    runTheRoad(Road{qEnvironmentVariable("QUORVEX_ROAD_DIR")});
}

TEST_F(KillRoad, EveryShotOnDiskArrivesOnceUnderItsOwnCustomerWhereverTheProgramDies)
{
    const std::vector<Point> points
        = pointsAt({"store.sidecarOnly", "leftover.stored", "handoff.staged", "handoff.recorded", "handoff.published"});
    int killed = 0;
    for (const Point& point : points) {
        const QString where = point.text();
        SCOPED_TRACE(where.toStdString());
        QTemporaryDir roundDir;
        freshRoad(roundDir.path());

        killed += runChild(where) ? 1 : 0;
        EXPECT_FALSE(runChild({})) << "the second start runs to its end";

        // Each queue holds every shot exactly once, with its own customer's code, and nothing is left behind.
        for (const UploadDestination& queue : queues) {
            SCOPED_TRACE(queue.queueFolderName.toStdString());
            expectEachShotOnce(photosIn(queue.queueFolderURL()));
        }
        expectNothingLeft();
    }
    // Every chosen moment was reached: the program really died there.
    EXPECT_EQ(killed, int(points.size()));
    RecordProperty("kills", killed);
}

// Killed while the composite of a photo over the frame exists, the hand-off leaves it only
// in the documents folder's private area, closed to others, never in the shared temp
// folder; the next start removes it, and every photo goes out once.
TEST_F(KillRoad, ACompositeLeftByADeathIsPrivateAndGoneAtTheNextStart)
{
    QTemporaryDir roundDir;
    freshRoad(roundDir.path());
    const QString cache = Paths::documentsSubfolder(QStringLiteral("ImageResources"));
    ASSERT_TRUE(QDir().mkpath(cache));
    // Larger than the shots: a composite is known by its size.
    QImage frame(400, 300, QImage::Format_ARGB32);
    frame.fill(Qt::transparent);
    ASSERT_TRUE(frame.save(cache + QStringLiteral("/frame.png")));
    QTemporaryDir tmp;
    QProcessEnvironment env;
    env.insert(QStringLiteral("QUORVEX_ROAD_FRAMED"), QStringLiteral("1"));
    env.insert(QStringLiteral("TMPDIR"), tmp.path());

    ASSERT_TRUE(runChild(QStringLiteral("handoff.composited:2"), env));
    const QString composites = Paths::documentsSubfolder(QStringLiteral(".work/handoff"));
    const QStringList left = QDir(composites).entryList(QDir::Files | QDir::Hidden);
    ASSERT_EQ(left.size(), 1) << left.join(' ').toStdString();
    const auto modeOf = [](const QString& path) {
        struct stat info { };
        return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0777u;
    };
    EXPECT_EQ(modeOf(composites), 0700u);
    EXPECT_EQ(modeOf(composites + QLatin1Char('/') + left.front()), 0600u);
    EXPECT_TRUE(QDir(tmp.path()).isEmpty()) << "a customer's photo in the shared temp folder";

    EXPECT_FALSE(runChild({}, env)) << "the second start runs to its end";
    EXPECT_TRUE(QDir(composites).entryList(QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QDir(tmp.path()).isEmpty());
    for (const UploadDestination& queue : queues) {
        SCOPED_TRACE(queue.queueFolderName.toStdString());
        std::map<QString, int> codes;
        for (const QString& photo : photosIn(queue.queueFolderURL())) {
            const auto sidecar = PropertyList::readFile(photo + QStringLiteral(".plist"));
            ASSERT_TRUE(sidecar) << photo.toStdString();
            ++codes[sidecar->toMap().value(QStringLiteral("code")).toString()];
            EXPECT_EQ(QImage(photo).size(), QSize(400, 300)) << "not the composite: " << photo.toStdString();
        }
        for (const QString& customer : kCustomers)
            EXPECT_EQ(codes[customer], kShots / int(kCustomers.size())) << customer.toStdString();
    }
    expectNothingLeft();
}

// The HTTP queue deletes what it sent, and it runs between the death and the
// next start (another instance, or the queue of the dying one): a copy it sent
// is gone from its folder, so only what the hand-off wrote down before the copy
// could be seen keeps the next start from sending the photo again.
TEST_F(KillRoad, AQueueThatSentAndDeletedItsCopyBeforeTheNextStartGetsNoSecondCopy)
{
    ServiceStub stub{temp.filePath(QStringLiteral("stub"))};
    const std::vector<Point> points = pointsAt({"handoff.staged", "handoff.recorded", "handoff.published"});
    int killed = 0;
    for (const Point& point : points) {
        const QString where = point.text();
        SCOPED_TRACE(where.toStdString());
        QTemporaryDir roundDir;
        freshRoad(roundDir.path(), [&](UploadDestination& d) {
            if (d.kind != DestinationKind::http)
                return;
            d.postAction = PostUploadAction::deleteFiles;
            d.http = UploadDestination::HTTPConfig{stub.url(QStringLiteral("/upload"))};
        });
        const auto http = std::find_if(
            queues.cbegin(), queues.cend(), [](const UploadDestination& d) { return d.kind == DestinationKind::http; });
        ASSERT_NE(http, queues.cend());
        const int before = int(stub.uploads().size());
        // The queue sends everything it can see, deleting each copy it sent.
        const auto sendAll = [&] {
            UploadManager sender(*http);
            sender.startScanning();
            sender.refreshItems();
            sender.startUploading();
            EXPECT_TRUE(testsupport::waitUntil([&] { return photosIn(http->queueFolderURL()).isEmpty(); }, 30s));
            sender.stopScanning();
        };

        killed += runChild(where) ? 1 : 0;
        sendAll();
        EXPECT_FALSE(runChild({})) << "the second start runs to its end";
        sendAll();

        QStringList received;
        const QStringList uploads = stub.uploads();
        for (int i = before; i < uploads.size(); ++i) {
            const QStringList photos = photosIn(uploads[i]);
            ASSERT_EQ(photos.size(), 1) << uploads[i].toStdString();
            received.append(photos.front());
            // The service's copy of the sidecar is data.xml: the code is checked there.
            const QByteArray xml = [&] {
                QFile data(uploads[i] + QStringLiteral("/data.xml"));
                return data.open(QIODevice::ReadOnly) ? data.readAll() : QByteArray();
            }();
            EXPECT_TRUE(xml.contains(("<code>" + customerOf[hashOf(photos.front())] + "</code>").toUtf8()))
                << xml.toStdString();
        }
        std::map<QByteArray, int> arrived;
        for (const QString& photo : received)
            ++arrived[hashOf(photo)];
        EXPECT_EQ(arrived.size(), customerOf.size());
        for (const auto& [hash, count] : arrived)
            EXPECT_EQ(count, 1) << "a shot sent twice";
        for (const UploadDestination& queue : queues) {
            if (queue.kind != DestinationKind::http)
                expectEachShotOnce(photosIn(queue.queueFolderURL()));
        }
        expectNothingLeft();
    }
    EXPECT_EQ(killed, int(points.size()));
    RecordProperty("kills", killed);
}
