/*
 * Checks the file system helpers on real files in a temporary folder, and the functions that sort
 * files into kinds and icons by path. The fixture builds paths below its folder and writes small
 * files there. Helpers that can fail return either a value or an error with the path and the
 * system's code, so the tests look at has_value() before they read either side.
 */
#include "foundation/FileSystem.h"
#include "foundation/FileKinds.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Each test runs on a fixture object of its own, so it starts with an empty folder, which is
// removed with its contents when the test ends.
class FileSystemTest : public ::testing::Test {
protected:
    QString at(const QString& relative) const { return dir.filePath(relative); }
    // A failed ASSERT in here leaves this helper only; the test that called it is marked as failed
    // but runs on.
    void writeFile(const QString& relative, const QByteArray& bytes)
    {
        QFile file(at(relative));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(FileSystemTest, EnsureDirectoryCreatesParentsAndLeavesExistingItems)
{
    ASSERT_TRUE(FileSystem::ensureDirectory(at("a/b/c")).has_value());
    EXPECT_TRUE(QFileInfo(at("a/b/c")).isDir());
    EXPECT_TRUE(FileSystem::ensureDirectory(at("a/b/c")).has_value());

    // A plain file already at the path counts as success and stays a file, so success alone does
    // not tell a caller that a folder is there.
    writeFile("plain", "x");
    EXPECT_TRUE(FileSystem::ensureDirectory(at("plain")).has_value());
    EXPECT_TRUE(QFileInfo(at("plain")).isFile());
}

TEST_F(FileSystemTest, EnsureDirectoryReportsTheSystemError)
{
    // The parent is a plain file, so the system refuses to create anything below it. The error
    // names the path that was asked for, not the parent that stood in the way.
    writeFile("plain", "x");
    const auto result = FileSystem::ensureDirectory(at("plain/sub"));
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().path, at("plain/sub"));
    EXPECT_EQ(result.error().code, std::errc::not_a_directory);
    EXPECT_TRUE(result.error().message().startsWith(at("plain/sub")));
    EXPECT_FALSE(QFileInfo::exists(at("plain/sub")));
}

TEST_F(FileSystemTest, EntryNamesAreShallowWithHiddenOnesOrTheSystemError)
{
    writeFile(".hidden", "x");
    writeFile("b.xml", "x");
    ASSERT_TRUE(QDir(dir.path()).mkpath("sub/deeper"));
    auto names = FileSystem::entryNames(dir.path());
    ASSERT_TRUE(names.has_value());
    // The system lists entries in no fixed order, so they are sorted before the comparison.
    names->sort();
    EXPECT_EQ(*names, QStringList({".hidden", "b.xml", "sub"}));

    const struct {
        QString path;
        std::errc code;
    } failures[] = {{at("b.xml"), std::errc::not_a_directory}, {at("missing"), std::errc::no_such_file_or_directory}};
    for (const auto& f : failures) {
        const auto result = FileSystem::entryNames(f.path);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(result.error().code, f.code);
        EXPECT_EQ(result.error().path, f.path);
    }
}

TEST_F(FileSystemTest, SafeDeleteRemovesWhatIsThere)
{
    // Deleting what is not there succeeds, so callers need not check first.
    EXPECT_TRUE(FileSystem::safeDelete(at("missing")).has_value());

    ASSERT_TRUE(QDir().mkpath(at("tree/inner")));
    writeFile("tree/inner/f.jpg", "jpeg");
    ASSERT_TRUE(FileSystem::safeDelete(at("tree")).has_value());
    EXPECT_FALSE(QFileInfo::exists(at("tree")));

    writeFile("single", "x");
    ASSERT_TRUE(FileSystem::safeDelete(at("single")).has_value());
    EXPECT_FALSE(QFileInfo::exists(at("single")));
}

TEST_F(FileSystemTest, SafeDeleteRemovesALinkNotItsTarget)
{
    // The link leads to a folder with a photo in it: a removal that went through the link would
    // take the photo as well. The second link has no target at all.
    ASSERT_TRUE(QDir().mkpath(at("kept")));
    writeFile("kept/photo.jpg", "jpeg");
    ASSERT_TRUE(QFile::link(at("kept"), at("link")));
    ASSERT_TRUE(QFile::link(at("nowhere"), at("dangling")));

    ASSERT_TRUE(FileSystem::safeDelete(at("link")).has_value());
    ASSERT_TRUE(FileSystem::safeDelete(at("dangling")).has_value());
    EXPECT_FALSE(QFileInfo(at("link")).isSymLink());
    // exists() follows links and would say false for a dangling link that is still there, so the
    // link itself is asked for.
    EXPECT_FALSE(QFileInfo(at("dangling")).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(at("kept/photo.jpg")));
}

TEST_F(FileSystemTest, DirectoryAndSizeQueries)
{
    writeFile("five", "12345");
    ASSERT_TRUE(QDir().mkpath(at("folder")));
    EXPECT_TRUE(FileSystem::isExistingDirectory(at("folder")));
    EXPECT_FALSE(FileSystem::isExistingDirectory(at("five")));
    EXPECT_FALSE(FileSystem::isExistingDirectory(at("missing")));
    EXPECT_EQ(FileSystem::fileSize(at("five")), 5);
    // A missing file has no size, which differs from the size 0 of an empty one.
    EXPECT_EQ(FileSystem::fileSize(at("missing")), std::nullopt);
}

TEST_F(FileSystemTest, FileKindsAndIcons)
{
    ASSERT_TRUE(QDir().mkpath(at("pics.jpg")));
    ASSERT_TRUE(QDir().mkpath(at("album")));
    ASSERT_TRUE(QFile::link(at("album"), at("album-link")));
    // Image and video go by the extension alone, in upper or lower case, and need no file on disk.
    // The icon also asks the disk: "pics.jpg" was made as a folder above and gets the folder icon
    // while still counting as an image, whereas "other/pics.jpg" does not exist and gets the photo
    // icon. Being an image does not ensure the photo icon, as bmp and webp show, and ".jpg" is a
    // name without an extension.
    const struct {
        QString path;
        bool image;
        bool video;
        const char* icon;
    } cases[] = {
        {at("PHOTO.JPG"), true, false, "photo"}, {at("a.jpeg"), true, false, "photo"},
        {at("shot.HEIC"), true, false, "photo"}, {at("scan.tiff"), true, false, "photo"},
        {at("old.bmp"), true, false, "doc"}, {at("web.webp"), true, false, "doc"}, {at("clip.AVI"), false, true, "doc"},
        {at("clip.mov"), false, true, "film"}, {at("clip.m4v"), false, true, "film"},
        {at("ma123.plist"), false, false, "doc.text"}, {at("template.XML"), false, false, "doc.text"},
        {at("profile.json"), false, false, "curlybraces"}, {at("terms.pdf"), false, false, "doc.richtext"},
        {at("notes.txt"), false, false, "doc"}, {at("README"), false, false, "doc"}, {at(".jpg"), false, false, "doc"},
        {at("archive.tar.gz"), false, false, "doc"}, {at("pics.jpg"), true, false, "folder.fill"},
        {at("other/pics.jpg"), true, false, "photo"}, {at("album"), false, false, "folder.fill"},
        {at("album-link"), false, false, "doc"}, // a link to a folder is no folder in a file list
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FileKinds::isImageFile(c.path), c.image) << c.path.toStdString();
        EXPECT_EQ(FileKinds::isVideoFile(c.path), c.video) << c.path.toStdString();
        EXPECT_EQ(FileKinds::fileIcon(c.path), QString::fromLatin1(c.icon)) << c.path.toStdString();
    }
    EXPECT_EQ(FileKinds::imageExtensions().size(), 8);
    EXPECT_EQ(FileKinds::videoExtensions().size(), 4);
}

} // namespace
