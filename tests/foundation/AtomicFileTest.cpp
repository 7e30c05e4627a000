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

// Without a mode asked for, a file gets the one open(2) would give it under the process's umask.
TEST(AtomicFileTest, ByDefaultANewFileHasTheModeTheUmaskGives)
{
    struct Case {
        mode_t umask;
        int mode;
    };
    const mode_t saved = ::umask(022);
    for (const Case& c : {Case{022, 0644}, Case{077, 0600}, Case{002, 0664}, Case{027, 0640}}) {
        SCOPED_TRACE(c.umask);
        ::umask(c.umask);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("record.xml"));
        ASSERT_TRUE(AtomicFile::write(path, "usual"));
        EXPECT_EQ(modeOf(path), c.mode);
        ASSERT_TRUE(AtomicFile::write(path, "again"));
        EXPECT_EQ(modeOf(path), c.mode);
    }
    ::umask(saved);
}

TEST(AtomicFileTest, NewFileHasTheModeAskedFor)
{
    const mode_t saved = ::umask(022);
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
    ::umask(saved);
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
