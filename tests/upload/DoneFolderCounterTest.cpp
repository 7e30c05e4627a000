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
