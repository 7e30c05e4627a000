#include "upload/DoneFolderCounter.h"
#include "support/TestSupport.h"
#include "upload/QueueFolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void touch(const QString& path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST(DoneFolderCounter, CountsLaterAndTellsOnlyTheLastAsk)
{
    QTemporaryDir dir;
    const QString many = dir.filePath("many");
    const QString one = dir.filePath("one");
    QDir().mkpath(many);
    QDir().mkpath(one);
    for (const char* name : {"a.jpg", "b.JPG", "c.jpg", "c.jpg.plist", ".hidden.jpg", "d.jpeg"})
        touch(many + "/" + name);
    touch(one + "/a.jpg");

    DoneFolderCounter counter;
    QList<int> told;
    QObject::connect(&counter, &DoneFolderCounter::counted, [&](int photos) { told << photos; });
    counter.recount(many);
    counter.recount(many);
    counter.recount(one);
    EXPECT_TRUE(told.isEmpty()); // never on the caller's stack
    ASSERT_TRUE(testsupport::waitUntil([&] { return !counter.isCounting(); }));
    EXPECT_EQ(told, QList<int>{1}); // the counts the last ask overtook are not told

    counter.recount(many);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !counter.isCounting(); }));
    counter.recount(dir.filePath("missing"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !counter.isCounting(); }));
    EXPECT_EQ(told, (QList<int>{1, 3, 0}));
}

// A queue's scan counts the done folder too, on a worker of its own: a count asked for earlier
// (the one at start, or after a photo was tidied away) may end after it, and must not put back
// what the folder held before, or the banner tells of photos that are gone.
TEST(DoneFolderCounter, ACountThatEndsAfterOneAskedLaterIsNotTold)
{
    QTemporaryDir dir;
    const QString done = dir.filePath("done");
    QDir().mkpath(done);
    touch(done + "/a.jpg");
    touch(done + "/b.jpg");

    DoneFolderCounter counter;
    QList<int> told;
    QObject::connect(&counter, &DoneFolderCounter::counted, [&](int photos) { told << photos; });
    counter.recount(done);
    // Its answer comes on a later turn of the event loop; a scan asked for after it ends first.
    const quint64 scan = counter.ask();
    ASSERT_TRUE(QFile::remove(done + "/b.jpg"));
    counter.take(scan, QueueFolder::countPhotos(done));
    EXPECT_EQ(told, QList<int>{1});
    ASSERT_TRUE(testsupport::waitUntil([&] { return !counter.isCounting(); }));
    EXPECT_EQ(told, QList<int>{1});

    // A count asked for after the scan is told, and an older scan's after it is not.
    const quint64 olderScan = counter.ask();
    touch(done + "/c.jpg");
    touch(done + "/d.jpg");
    counter.recount(done);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !counter.isCounting(); }));
    counter.take(olderScan, 1);
    EXPECT_EQ(told, (QList<int>{1, 3}));
}

// The count reads the directory entries' types, not a stat per file; it
// counts what the folder's listing lists: regular files, never a link (a queue
// follows none), not hidden, named ".jpg" in any case.
TEST(DoneFolderCounter, CountsWhatTheListingListsFromTheEntriesAlone)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath("done");
    QDir().mkpath(folder);
    for (const char* name : {"a.jpg", "b.JPG", "c.JpG", "c.JpG.plist", ".hidden.jpg", "d.jpeg", "e.png", "jpg", ".jpg"})
        touch(folder + "/" + name);
    QDir().mkpath(folder + "/f.jpg"); // a folder named like a photo
    ASSERT_TRUE(QFile::link(folder + "/a.jpg", folder + "/g.jpg")); // a link to a photo
    ASSERT_TRUE(QFile::link(folder + "/gone.jpg", folder + "/h.jpg")); // a link to nothing
    ASSERT_TRUE(QFile::link(folder + "/f.jpg", folder + "/i.jpg")); // a link to a folder

    EXPECT_EQ(QueueFolder::countPhotos(folder), 3);
    EXPECT_EQ(QueueFolder::countPhotos(folder), int(QueueFolder::photos(folder).size()));
    EXPECT_EQ(QueueFolder::countPhotos(dir.filePath("missing")), 0);
}
