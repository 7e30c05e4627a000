#include "upload/DoneFolderCounter.h"
#include "support/TestSupport.h"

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
