#include "upload/UploadManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QTimer>

#include <algorithm>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr int kPhotos = 10000;
constexpr qint64 kPhotoSize = 8 * 1024 * 1024;

qint64 residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toLongLong() * sysconf(_SC_PAGESIZE) : 0;
}

// 10,000 photos of 8 MB each: sparse, so they cost no disk, and unreadable,
// so any attempt to read one fails instead of going unnoticed.
struct BigQueue : ::testing::Test {
    UploadDestination destination = [] {
        UploadDestination d = UploadDestination::fallback(DestinationKind::http);
        d.queueFolderName = QStringLiteral("scan-queue-%1").arg(QCoreApplication::applicationPid());
        d.doneFolderName = QStringLiteral("scan-done-%1").arg(QCoreApplication::applicationPid());
        d.enabled = false; // lists, never sends
        return d;
    }();

    void SetUp() override
    {
        QDir().mkpath(destination.queueFolderURL());
        const QByteArray sidecar = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                   "<plist version=\"1.0\"><dict><key>code</key><string>AB12</string></dict></plist>\n";
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = destination.queueFolderURL() + QStringLiteral("/p%1.jpg").arg(i, 5, 10, QChar(u'0'));
            QFile photo(path);
            ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
            ASSERT_TRUE(photo.resize(kPhotoSize));
            photo.close();
            ASSERT_TRUE(photo.setPermissions(QFileDevice::Permissions{}));
            QFile plist(path + ".plist");
            ASSERT_TRUE(plist.open(QIODevice::WriteOnly));
            plist.write(sidecar);
        }
    }

    void TearDown() override
    {
        QDir(destination.queueFolderURL()).removeRecursively();
        QDir(destination.doneFolderURL()).removeRecursively();
    }
};

} // namespace

TEST_F(BigQueue, IsScannedWhileTheGuiThreadKeepsGoingAndWithoutReadingPhotos)
{
    const qint64 before = residentBytes();
    UploadManager manager(destination);
    int publications = 0;
    QObject::connect(&manager, &UploadManager::itemsChanged, [&] { ++publications; });

    // Counts the events the GUI thread handles while the list is still empty.
    int ticksDuringScan = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (manager.items().isEmpty())
            ++ticksDuringScan;
    });
    tick.start();

    manager.startScanning();
    EXPECT_TRUE(manager.items().isEmpty()); // nothing is read before returning
    ASSERT_TRUE(QTest::qWaitFor([&] { return manager.items().size() == kPhotos; }, 120000));
    EXPECT_GT(ticksDuringScan, 0);
    EXPECT_EQ(publications, 1); // all at once, not photo by photo
    EXPECT_FALSE(manager.isScanInFlight());
    EXPECT_EQ(manager.items().front().filename, QStringLiteral("p00000.jpg"));
    EXPECT_EQ(manager.items().front().metadata.value(QStringLiteral("code")), QStringLiteral("AB12"));
#ifndef __SANITIZE_ADDRESS__
    // The photos hold 80 GB; the list of them far less than one photo's worth each.
    // (AddressSanitizer keeps freed memory resident on purpose: the bound is
    // for the program, and the plain build holds it.)
    EXPECT_LT(residentBytes() - before, qint64(kPhotos) * kPhotoSize / 1000);
#else
    (void)before;
#endif
}

TEST_F(BigQueue, ARefreshScansOnTheWorkerAndDuringAScanListsEachPhotoOnce)
{
    UploadManager manager(destination);
    int publications = 0;
    QObject::connect(&manager, &UploadManager::itemsChanged, [&] { ++publications; });
    manager.refreshItems();
    EXPECT_TRUE(manager.items().isEmpty()); // nothing is read on the caller's thread
    EXPECT_TRUE(manager.isScanInFlight());
    manager.startScanning();
    manager.refreshItems();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !manager.isScanInFlight(); }, 120000));
    EXPECT_EQ(manager.items().size(), kPhotos);
    EXPECT_EQ(publications, 1);
    EXPECT_TRUE(std::ranges::is_sorted(manager.items(), {}, [](const UploadItem& i) { return i.filename; }));
}
