/*
 * Checks that the HTTP and SFTP queue managers keep an entry whose files cannot be deleted or
 * rewritten, and that the HTTP one drops an entry whose files can. Each test writes photos with
 * sidecars, waits until a manager has listed them, and only then turns a sidecar into a folder.
 * That order matters: the manager must already hold the entry when the disk changes beneath it.
 */
#include "ServiceStub.h"
#include "foundation/PropertyList.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Raised for each fixture built, so no test finds photos an earlier one left in its queue.
int folderNumber = 0;

/// A queue whose photos the tests can make undeletable: a path that became a
/// folder cannot be removed as a file, whoever runs the test.
struct Removal : ::testing::Test {
    QTemporaryDir dir;
    UploadDestination destination = makeDestination();

    static UploadDestination makeDestination()
    {
        UploadDestination d = UploadDestination::fallback(DestinationKind::http);
        ++folderNumber;
        d.queueFolderName = QStringLiteral("removal-queue-%1").arg(folderNumber);
        d.doneFolderName = QStringLiteral("removal-done-%1").arg(folderNumber);
        d.enabled = false; // listed, never sent
        return d;
    }

    QString queue() const { return destination.queueFolderURL(); }

    QString addPhoto(const QString& name, const QString& code = "OLD")
    {
        QDir().mkpath(queue());
        const QString path = queue() + "/" + name;
        QFile photo(path);
        // EXPECT rather than ASSERT, which returns without a value and so cannot be used in a
        // method that returns the path.
        EXPECT_TRUE(photo.open(QIODevice::WriteOnly));
        photo.write("\xFF\xD8photo\xFF\xD9");
        photo.close();
        EXPECT_TRUE(PropertyList::writeFile(path + ".plist", QVariantMap{{"code", code}}, PropertyList::Format::xml));
        return path;
    }

    // The path must exist as a file first. The inner folder keeps the new one from being empty, so
    // a plain rmdir fails on it too.
    static void turnIntoFolder(const QString& path)
    {
        ASSERT_TRUE(QFile::remove(path));
        ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    }
};

TEST_F(Removal, HttpEntryWhosePhotoStaysOnDiskStaysListedAsFailed)
{
    const QString photo = addPhoto("a.jpg");
    addPhoto("b.jpg");
    UploadManager m(destination);
    m.refreshItems();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.items().size() == 2; }));
    const QUuid id = m.items()[0].id;
    // Only the sidecar is blocked; that alone must make the removal count as failed.
    turnIntoFolder(photo + ".plist");
    EXPECT_FALSE(m.removeItem(id));
    ASSERT_EQ(m.items().size(), 2);
    EXPECT_EQ(m.stateOf(m.items()[0]), UploadItemState::failed);
    EXPECT_TRUE(m.items()[0].errorMessage.value_or("").contains("deleted"));

    EXPECT_TRUE(m.removeItem(m.items()[1].id));
    EXPECT_EQ(m.items().size(), 1);
    EXPECT_FALSE(QFile::exists(queue() + "/b.jpg"));
    // The list already has one entry, so waiting for its size would pass at once; the spy, set
    // before the refresh, waits for the scan itself.
    QSignalSpy scanned(&m, &UploadManager::scanFinished);
    m.refreshItems();
    ASSERT_TRUE(scanned.wait(10000));
    EXPECT_EQ(m.items().size(), 1); // the removed photo does not come back
}

TEST_F(Removal, HttpReassignThatCannotBeWrittenKeepsTheOldCode)
{
    const QString photo = addPhoto("a.jpg");
    UploadManager m(destination);
    m.refreshItems();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.items().size() == 1; }));
    turnIntoFolder(photo + ".plist");
    EXPECT_FALSE(m.reassignItem(m.items()[0].id, "NEW"));
    // The scan read OLD before the sidecar was blocked, and a failed write must not change the
    // entry in memory either.
    EXPECT_EQ(m.items()[0].metadata.value("code"), "OLD");
}

TEST_F(Removal, SftpEntryWhosePhotoStaysOnDiskStaysListedAsFailed)
{
    // Set before the manager is built, as the fixture's destination starts out as HTTP.
    destination.kind = DestinationKind::sftp;
    const QString photo = addPhoto("a.jpg");
    SFTPQueueManager m(destination);
    m.refresh();
    ASSERT_TRUE(QTest::qWaitFor([&] { return m.items().size() == 1; }));
    turnIntoFolder(photo + ".plist");
    EXPECT_FALSE(m.removeItem(m.items()[0].id));
    ASSERT_EQ(m.items().size(), 1);
    EXPECT_EQ(m.items()[0].state, SFTPQueueManager::State::failed);
}

} // namespace
