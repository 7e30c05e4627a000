// The road from the camera's downloads to the upload queues, in a child
// process killed at chosen moments of the store and the hand-off and then
// started again: every shot that reached the disk arrives exactly once, under
// its own customer's code.
#include "session/CaptureSessionStore.h"

#include "camera/ScratchFolder.h"
#include "foundation/DefaultsStore.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "support/MemorySecretStore.h"
#include "upload/DestinationRegistry.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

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
    const CaptureSessionStore store(road.sessions(), kKeypw, &QDateTime::currentDateTime,
        HandOffPeers{&registry, [&] { return scratch.list(); },
            [](const QString& file) { ScratchFolder::remove(file); }, {}, &ScratchFolder::tagOf});
    store.tidy(std::chrono::seconds(0));
    store.settleInterruptedHandOffs();
    // One download at a time, as they arrive.
    for (const QString& file : scratch.list())
        store.fileTaggedLeftovers({file});
    for (const QString& code : kCustomers)
        store.moveToForUpload(store.loadPhotos(code), code, QStringLiteral("studio7"), QStringLiteral("L9"));
}

} // namespace

// Run only as the child of the test below.
TEST(KillRoadChild, DISABLED_RunTheRoad)
{
    runTheRoad(Road{qEnvironmentVariable("QUORVEX_ROAD_DIR")});
}

TEST(KillRoad, EveryShotOnDiskArrivesOnceUnderItsOwnCustomerWhereverTheProgramDies)
{
    struct Point {
        const char* name;
        int hits;
    };
    std::vector<Point> points;
    for (const char* name : {"store.sidecarOnly", "leftover.stored", "handoff.published", "handoff.recorded"}) {
        for (int hit : {1, 2, kShots})
            points.push_back({name, hit});
    }
    int killed = 0;
    for (const Point& point : points) {
        const QString where = QStringLiteral("%1:%2").arg(QLatin1String(point.name)).arg(point.hits);
        SCOPED_TRACE(where.toStdString());
        QTemporaryDir temp;
        const Road road{temp.path()};
        static int round = 0;
        ++round;
        QList<UploadDestination> queues;
        {
            DefaultsStore defaults(road.defaults());
            MemorySecretStore secrets;
            DestinationRegistry registry(defaults, secrets);
            for (UploadDestination d : registry.destinations()) {
                d.enabled = true;
                d.queueFolderName = QStringLiteral("kill-%1-%2").arg(toRaw(d.kind)).arg(round);
                ASSERT_TRUE(registry.update(d));
                queues.append(d);
            }
        }
        // The camera's part: every shot is on disk with the customer it was taken for.
        QDir().mkpath(road.scratch());
        std::map<QByteArray, QString> customerOf;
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
                *PropertyList::encode(QVariantMap{{CaptureTag::kSidecarKey, tag.toMap()}}, PropertyList::Format::xml));
            ASSERT_TRUE(saved);
            customerOf[hashOf(*saved)] = tag.code;
        }

        const auto runChild = [&](const QString& crashAt) {
            QProcess child;
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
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
        };
        killed += runChild(where) ? 1 : 0;
        EXPECT_FALSE(runChild({})) << "the second start runs to its end";

        // Each queue holds every shot exactly once, with its own customer's code, and nothing is left behind.
        for (const UploadDestination& queue : queues) {
            SCOPED_TRACE(queue.queueFolderName.toStdString());
            std::map<QByteArray, int> arrived;
            const QDir folder(queue.queueFolderURL());
            for (const QString& name : folder.entryList({QStringLiteral("*.jpg")}, QDir::Files)) {
                const QByteArray hash = hashOf(folder.filePath(name));
                ++arrived[hash];
                ASSERT_TRUE(customerOf.contains(hash)) << name.toStdString();
                const auto sidecar = PropertyList::readFile(folder.filePath(name) + QStringLiteral(".plist"));
                ASSERT_TRUE(sidecar) << name.toStdString();
                EXPECT_EQ(sidecar->toMap().value(QStringLiteral("code")).toString(), customerOf[hash]);
            }
            EXPECT_EQ(arrived.size(), customerOf.size());
            for (const auto& [hash, count] : arrived)
                EXPECT_EQ(count, 1) << "a shot sent twice";
        }
        EXPECT_TRUE(QDir(road.sessions()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(road.sessions()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
        EXPECT_TRUE(QDir(road.scratch()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }
    // Every chosen moment was reached: the program really died there.
    EXPECT_EQ(killed, int(points.size()));
    RecordProperty("kills", killed);
}
