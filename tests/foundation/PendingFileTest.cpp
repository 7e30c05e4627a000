/*
 * Drives PendingFile against a real temporary folder: bytes are appended to a file that is either
 * unnamed or listed under a hidden part name, and commit gives it its final name. The checks look
 * from outside, at the folder's listing, the bytes read back and the process's open descriptors,
 * so a leftover part or a leaked descriptor shows. googletest builds a new fixture for each test,
 * so each starts with an empty folder of its own and a listing can be compared with its exact
 * contents.
 */
#include "foundation/PendingFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <filesystem>

#include <gtest/gtest.h>

namespace {

class PendingFileTest : public ::testing::Test {
protected:
    QString at(const QString& name) const { return dir.filePath(name); }
    // Hidden must be in the filter: a part's name starts with a dot, and without the flag an
    // abandoned one would be missed and the emptiness checks would pass wrongly.
    QStringList everything() const
    {
        return QDir(dir.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }
    QByteArray read(const QString& name) const
    {
        // A file that cannot be opened reads as empty bytes, so compare with text that is not
        // empty.
        QFile file(at(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    /// Descriptors of this process open on a file in the test folder (an
    /// unnamed file shows as "<folder>/#<inode> (deleted)").
    int descriptorsInFolder() const
    {
        int open = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            // The overload with an error code skips an entry whose link cannot be read instead of
            // throwing.
            std::error_code error;
            const auto target = std::filesystem::read_symlink(entry.path(), error);
            // The slash leaves out a descriptor on the folder itself and files of a sibling folder
            // whose name merely starts the same.
            if (!error && QString::fromStdString(target.string()).startsWith(dir.path() + QLatin1Char('/')))
                ++open;
        }
        return open;
    }
    QTemporaryDir dir;
};

TEST_F(PendingFileTest, NothingIsSeenBeforeTheCommitAndNothingStaysWithoutOne)
{
    {
        auto pending = PendingFile::create(dir.path());
        ASSERT_TRUE(pending);
        ASSERT_TRUE(pending->append("first "));
        ASSERT_TRUE(pending->append("second"));
        EXPECT_EQ(pending->size(), 12);
        // The listing includes hidden names, so the default storage must show no name at all while
        // pending.
        EXPECT_TRUE(everything().isEmpty());
    }
    // The scope's end destroyed the file without a commit.
    EXPECT_TRUE(everything().isEmpty());

    auto pending = PendingFile::create(dir.path());
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->append("whole"));
    ASSERT_TRUE(pending->commit(at("movie.mov"), PendingFile::IfExists::fail));
    EXPECT_EQ(everything(), QStringList{"movie.mov"});
    EXPECT_EQ(read("movie.mov"), "whole");
    EXPECT_FALSE(pending->append("more")); // committed: no longer pending
}

TEST_F(PendingFileTest, AnAbandonedFileClosesItsDescriptorAndLeavesNoPart)
{
    for (const auto storage : {PendingFile::Storage::unnamedIfPossible, PendingFile::Storage::hiddenName}) {
        SCOPED_TRACE(storage == PendingFile::Storage::hiddenName ? "hidden name" : "unnamed");
        {
            auto pending = PendingFile::create(dir.path(), storage);
            ASSERT_TRUE(pending);
            ASSERT_TRUE(pending->append("abandoned"));
            EXPECT_EQ(descriptorsInFolder(), 1);
            if (storage == PendingFile::Storage::hiddenName) {
                const QStringList parts = everything();
                ASSERT_EQ(parts.size(), 1);
                EXPECT_TRUE(parts[0].startsWith(".pending-") && parts[0].endsWith(".part")) << parts[0].toStdString();
            }
            // Replaced by another: the first one goes at once.
            auto other = PendingFile::create(dir.path(), storage);
            ASSERT_TRUE(other);
            // Both files are still held here, one descriptor each.
            EXPECT_EQ(descriptorsInFolder(), 2);
            *pending = std::move(*other);
            // The assignment must close the descriptor that pending held and drop its part, then
            // take over the second file: two descriptors become one, and under hidden names one
            // part stays.
            EXPECT_EQ(descriptorsInFolder(), 1);
            EXPECT_EQ(everything().size(), storage == PendingFile::Storage::hiddenName ? 1 : 0);
        }
        // Both objects are gone now, the moved-from one included.
        EXPECT_EQ(descriptorsInFolder(), 0);
        EXPECT_TRUE(everything().isEmpty()) << everything().join(", ").toStdString();
    }
}

TEST_F(PendingFileTest, ATakenNameIsReplacedOnlyWhenAsked)
{
    QFile earlier(at("movie.mov"));
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("earlier");
    earlier.close();
    auto pending = PendingFile::create(dir.path());
    ASSERT_TRUE(pending);
    ASSERT_TRUE(pending->append("later"));

    const auto refused = pending->commit(at("movie.mov"), PendingFile::IfExists::fail);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, std::errc::file_exists);
    EXPECT_EQ(read("movie.mov"), "earlier");
    // A refused commit must not leave a part beside the taken name.
    EXPECT_EQ(everything(), QStringList{"movie.mov"});

    // Still pending: the same bytes can go under the name after all.
    ASSERT_TRUE(pending->commit(at("movie.mov"), PendingFile::IfExists::replace));
    EXPECT_EQ(read("movie.mov"), "later");
    // Nor may replacing leave a helper name behind.
    EXPECT_EQ(everything(), QStringList{"movie.mov"});
}

TEST_F(PendingFileTest, AMissingFolderIsAnError)
{
    // The error has to come from create itself, before a byte is appended.
    const auto pending = PendingFile::create(at("missing"));
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().code, std::errc::no_such_file_or_directory);
}

} // namespace
