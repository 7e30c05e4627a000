// The mode a replaced file ends with: private files never pass through a
// moment in which others may read them.
#include "foundation/AtomicFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

int modeOf(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

TEST(AtomicFileTest, NewFileHasTheModeAskedFor)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("record.xml"));
    ASSERT_TRUE(AtomicFile::write(path, "shared"));
    EXPECT_EQ(modeOf(path), 0644);
    // Replacing an open file with a private one leaves it private, content and all.
    ASSERT_TRUE(AtomicFile::write(path, "private", AtomicFile::kPrivatePermissions));
    EXPECT_EQ(modeOf(path), 0600);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "private");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("record.xml")});
}

TEST(AtomicFileTest, FailureNamesThePath)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("missing/record.xml"));
    const auto written = AtomicFile::write(path, "x");
    ASSERT_FALSE(written.has_value());
    EXPECT_TRUE(written.error().contains(path));
}

} // namespace
