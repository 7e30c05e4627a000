// The documents tree: order, hidden items, links never followed, deletions that report.
#include "documents/DocumentsLoader.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Returns void because ASSERT_TRUE requires it; a failed assertion leaves only this helper, and
// the calling test goes on. The file is closed when it goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes = {})
{
    // Opening a file for writing does not create its folders.
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Names of one level only, in the order given, so that a single comparison checks both content and
// order.
QStringList names(const std::vector<DocumentsEntry>& entries)
{
    QStringList out;
    for (const DocumentsEntry& entry : entries)
        out << entry.name;
    return out;
}

/// A/{B/{y}, x}, z, B.txt, a.txt and hidden items at two levels.
QString makeTree(const QTemporaryDir& temp)
{
    // The tree is deleted together with temp, so the caller must keep temp alive while using the
    // returned path.
    const QString root = temp.filePath(QStringLiteral("Documents"));
    writeFile(root + "/A/B/y", "yy");
    writeFile(root + "/A/x", "x");
    writeFile(root + "/z");
    writeFile(root + "/B.txt", "B");
    writeFile(root + "/a.txt", "a");
    writeFile(root + "/.DS_Store", "hidden");
    // Hidden inside a visible folder: the filter has to work at each level, not just at the root.
    writeFile(root + "/A/.cache/inner", "hidden");
    writeFile(root + "/.cache/q", "hidden");
    return root;
}

TEST(DocumentsLoader, ListsInCodePointOrderWithoutHiddenItems)
{
    QTemporaryDir temp;
    const QString root = makeTree(temp);
    const auto entries = DocumentsLoader::loadContents(root);
    // Capitals come first, as B is 0x42 and a is 0x61.
    EXPECT_EQ(names(entries), QStringList({"A", "B.txt", "a.txt", "z"}));
    ASSERT_TRUE(entries[0].isDirectory);
    EXPECT_EQ(names(entries[0].children), QStringList({"B", "x"}));
    // A folder has no size at all, which is different from the size 0 of the empty file z below.
    EXPECT_FALSE(entries[0].fileSize.has_value());
    EXPECT_EQ(entries[3].fileSize, 0);
    EXPECT_EQ(entries[1].fileSize, 1);
    // Depth first: the files of A/B, then those of A, then the root's. Folders themselves are left
    // out.
    EXPECT_EQ(names(DocumentsLoader::flatFiles(entries)), QStringList({"y", "x", "B.txt", "a.txt", "z"}));

    // A second load: the same tree, new identities.
    const auto again = DocumentsLoader::loadContents(root);
    EXPECT_EQ(names(again), names(entries));
    // An id is good for one load only and cannot be used to find the same item after a reload.
    EXPECT_NE(again[0].id, entries[0].id);
}

TEST(DocumentsLoader, NameOrderIsByCodePoints)
{
    struct Case {
        QString before;
        QString after;
    };
    // Digits are compared as characters, not as numbers: app-10 precedes app-2 because 1 is less
    // than 2. In UTF-16 the emoji starts with the surrogate 0xD83D, which is below 0xFF5E.
    const Case cases[] = {
        {"Zeta.txt", "alpha.txt"},
        {"app-10.log", "app-2.log"},
        {"B.txt", "a.txt"},
        // Above U+FFFF: UTF-16 order would put it before U+FF5E.
        {QString::fromUtf8("\uFF5E"), QString::fromUcs4(U"\U0001F600")},
        // Composed and decomposed é are one name.
        {QString::fromUtf8("e\u0301a"), QString::fromUtf8("\u00E9b")},
    };
    for (const Case& c : cases) {
        // Checked both ways round, since an order that called both names less would break sorting.
        EXPECT_TRUE(DocumentsLoader::nameLess(c.before, c.after)) << c.before.toStdString();
        EXPECT_FALSE(DocumentsLoader::nameLess(c.after, c.before)) << c.after.toStdString();
    }
}

TEST(DocumentsLoader, MissingFolderIsEmptyAndNotCreated)
{
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("missing"));
    EXPECT_TRUE(DocumentsLoader::loadContents(root).empty());
    EXPECT_FALSE(QFileInfo::exists(root));
}

TEST(DocumentsLoader, RootIsQuorvexsOwnFolder)
{
    QTemporaryDir temp;
    // The variable belongs to the whole process, so the old value is kept to be put back after the
    // load.
    const QByteArray before = qgetenv("QUORVEX_HOME");
    qputenv("QUORVEX_HOME", temp.filePath(QStringLiteral("Home")).toUtf8());
    writeFile(temp.filePath(QStringLiteral("Home/only.txt")), "x");
    // Lies beside Home and would show up if the parent folder were listed.
    writeFile(temp.filePath(QStringLiteral("elsewhere.txt")), "x");
    EXPECT_EQ(names(DocumentsLoader::loadDocumentsRoot()), QStringList({"only.txt"}));
    qputenv("QUORVEX_HOME", before);
}

TEST(DocumentsLoader, LinksAreListedAsFilesAndDeletedThemselves)
{
    QTemporaryDir temp;
    const QString root = temp.filePath(QStringLiteral("Documents"));
    // Outside the tree but inside temp, so that following a link by mistake could harm only test
    // files.
    const QString outside = temp.filePath(QStringLiteral("outside"));
    writeFile(outside + "/precious.jpg", "keep");
    writeFile(root + "/Folder/inner.txt", "x");
    ASSERT_TRUE(QFile::link(outside, root + "/link"));
    ASSERT_TRUE(QFile::link(outside, root + "/Folder/nested-link"));

    const auto entries = DocumentsLoader::loadContents(root);
    ASSERT_EQ(names(entries), QStringList({"Folder", "link"}));
    // The link to a folder is a file entry and is never walked into.
    EXPECT_FALSE(entries[1].isDirectory);
    EXPECT_TRUE(entries[1].children.empty());
    EXPECT_EQ(names(DocumentsLoader::flatFiles(entries)), QStringList({"inner.txt", "nested-link", "link"}));

    // The entries are a snapshot taken before any deletion, so their indexes stay the same after
    // the first one.
    ASSERT_TRUE(DocumentsLoader::deleteEntry(entries[1]).has_value());
    ASSERT_TRUE(DocumentsLoader::deleteEntry(entries[0]).has_value());
    // exists() would follow the link and report on its target; isSymLink() asks about the link
    // itself.
    EXPECT_FALSE(QFileInfo(root + "/link").isSymLink());
    EXPECT_FALSE(QFileInfo::exists(root + "/Folder"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/precious.jpg"));
}

TEST(DocumentsLoader, DeletingAFolderRemovesEverythingAndAGoneItemIsNoFailure)
{
    QTemporaryDir temp;
    const QString root = makeTree(temp);
    auto entries = DocumentsLoader::loadContents(root);
    ASSERT_TRUE(DocumentsLoader::deleteEntry(entries[0]).has_value());
    EXPECT_FALSE(QFileInfo::exists(root + "/A"));
    // The entry still names the path, but nothing is there any more; the wanted state is reached,
    // so this counts as success.
    EXPECT_TRUE(DocumentsLoader::deleteEntry(entries[0]).has_value());
    EXPECT_EQ(names(DocumentsLoader::loadContents(root)), QStringList({"B.txt", "a.txt", "z"}));
}

TEST(DocumentsLoader, AFailedDeletionSaysSo)
{
    // Nobody, root included, may unlink from /proc.
    const DocumentsEntry entry(QStringLiteral("/proc/version"), QStringLiteral("version"), false, 0);
    const auto deleted = DocumentsLoader::deleteEntry(entry);
    ASSERT_FALSE(deleted.has_value());
    // The error is a text for the user and has to name the item.
    EXPECT_TRUE(deleted.error().contains("version"));
    EXPECT_TRUE(QFileInfo::exists(entry.path));
}

} // namespace
