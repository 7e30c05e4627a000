// Moving and deleting a photo with its sidecar, on real folders and file systems.
#include "upload/QueueFolder.h"

#include "support/SmallDisk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Pairs : ::testing::Test {
    QTemporaryDir dir;
    QString queue = dir.filePath("queue");
    QString done = dir.filePath("done");

    void SetUp() override
    {
        ASSERT_TRUE(QDir().mkpath(queue));
        ASSERT_TRUE(QDir().mkpath(done));
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
        file.write(bytes);
    }
    static QByteArray read(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
    }
    void pair(const QString& folder, const QByteArray& tag)
    {
        write(folder + "/a.jpg", "photo " + tag);
        write(folder + "/a.jpg.plist", "sidecar " + tag);
    }
};

} // namespace

// Two copies of the program sent the same photo; the first moved it to done.
// The second's move must not cost the only copy.
TEST_F(Pairs, AMoveWhoseSourceIsGoneLeavesTheCopyInDone)
{
    pair(done, "sent");
    const QString problem = QueueFolder::movePair(queue + "/a.jpg", done, true);
    EXPECT_FALSE(problem.isEmpty());
    EXPECT_EQ(read(done + "/a.jpg"), "photo sent");
    EXPECT_EQ(read(done + "/a.jpg.plist"), "sidecar sent");
}

TEST_F(Pairs, ReplacingTakesTheNewPairAndRefusingLeavesBothWhereTheyWere)
{
    pair(queue, "new");
    pair(done, "old");
    EXPECT_EQ(QueueFolder::movePair(queue + "/a.jpg", done, false), done + " already holds a.jpg");
    EXPECT_EQ(read(queue + "/a.jpg"), "photo new");
    EXPECT_EQ(read(done + "/a.jpg"), "photo old");

    EXPECT_EQ(QueueFolder::movePair(queue + "/a.jpg", done, true), QString());
    EXPECT_EQ(read(done + "/a.jpg"), "photo new");
    EXPECT_EQ(read(done + "/a.jpg.plist"), "sidecar new");
    EXPECT_TRUE(QDir(queue).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));

    // Only the sidecar's name taken: nothing moves.
    pair(queue, "third");
    ASSERT_TRUE(QFile::remove(done + "/a.jpg"));
    EXPECT_EQ(QueueFolder::movePair(queue + "/a.jpg", done, false), done + " already holds a.jpg.plist");
    EXPECT_EQ(read(queue + "/a.jpg"), "photo third");
    EXPECT_FALSE(QFile::exists(done + "/a.jpg"));
}

TEST_F(Pairs, APhotoWhoseSidecarCannotFollowGoesBack)
{
    pair(queue, "new");
    // A folder in the sidecar's place cannot be replaced by a file, whoever runs the test.
    ASSERT_TRUE(QDir().mkpath(done + "/a.jpg.plist/inside"));
    const QString problem = QueueFolder::movePair(queue + "/a.jpg", done, true);
    EXPECT_TRUE(problem.startsWith("could not move " + queue + "/a.jpg.plist")) << problem.toStdString();
    EXPECT_EQ(read(queue + "/a.jpg"), "photo new");
    EXPECT_EQ(read(queue + "/a.jpg.plist"), "sidecar new");
    EXPECT_FALSE(QFile::exists(done + "/a.jpg"));
}

TEST_F(Pairs, LinksAreNeverMovedAndDeletingRemovesTheLinkNotItsTarget)
{
    const QString outside = dir.filePath("outside.jpg");
    write(outside, "not ours");
    ASSERT_TRUE(QFile::link(outside, queue + "/a.jpg"));
    write(queue + "/a.jpg.plist", "sidecar");
    EXPECT_EQ(QueueFolder::movePair(queue + "/a.jpg", done, true), queue + "/a.jpg is a link, not a photo");
    EXPECT_TRUE(QFileInfo(queue + "/a.jpg").isSymLink());
    EXPECT_EQ(QDir(done).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    EXPECT_EQ(QueueFolder::deletePair(queue + "/a.jpg"), QString());
    EXPECT_FALSE(QFileInfo(queue + "/a.jpg").isSymLink());
    EXPECT_FALSE(QFile::exists(queue + "/a.jpg.plist"));
    EXPECT_EQ(read(outside), "not ours");

    // A link that points nowhere is removed too.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), queue + "/b.jpg"));
    EXPECT_EQ(QueueFolder::deletePair(queue + "/b.jpg"), QString());
    EXPECT_FALSE(QFileInfo(queue + "/b.jpg").isSymLink());
}

// The done folder on a disk of its own (a bind mount, a second drive): the
// photo is copied across, and a copy that does not fit leaves both as they were.
TEST_F(Pairs, AMoveToAnotherDiskCopiesWholeOrLeavesBothAsTheyWere)
{
    RUN_IN_MOUNT_NAMESPACE();
    testsupport::SmallDisk disk(done, 64 * 1024);
    ASSERT_TRUE(disk.isMounted());
    pair(queue, "new");
    EXPECT_EQ(QueueFolder::movePair(queue + "/a.jpg", done, true), QString());
    EXPECT_EQ(read(done + "/a.jpg"), "photo new");
    EXPECT_EQ(read(done + "/a.jpg.plist"), "sidecar new");
    EXPECT_FALSE(QFile::exists(queue + "/a.jpg"));
    EXPECT_FALSE(QFile::exists(queue + "/a.jpg.plist"));

    // A photo larger than the room left: the old done pair stays, the new one stays queued.
    write(queue + "/a.jpg", QByteArray(128 * 1024, 'p'));
    write(queue + "/a.jpg.plist", "sidecar big");
    const QString problem = QueueFolder::movePair(queue + "/a.jpg", done, true);
    EXPECT_TRUE(problem.contains("No space left on device")) << problem.toStdString();
    EXPECT_EQ(read(done + "/a.jpg"), "photo new");
    EXPECT_EQ(read(done + "/a.jpg.plist"), "sidecar new");
    EXPECT_EQ(read(queue + "/a.jpg").size(), 128 * 1024);
    EXPECT_EQ(read(queue + "/a.jpg.plist"), "sidecar big");
    EXPECT_EQ(QDir(done).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.jpg", "a.jpg.plist"}));
}
