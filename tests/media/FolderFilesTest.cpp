/*
 * These tests write small photo folders to disk, load them and compare the records that come back.
 * Each test makes its own `Folder`, fills it with photos and `.plist` sidecars, and only then
 * loads, since a load sees what is on disk at that time. `FolderFileLoader` returns its list
 * directly. `FolderListing` reads in the background and announces the result by signal, so those
 * tests wait on the event loop. The last test checks the detail record that `FolderPhotoInfo`
 * makes for a single file.
 */
#include "media/folders/FolderFiles.h"

#include "foundation/PropertyList.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// A temporary folder that is deleted together with the object. The helpers take names relative to
// it, and `photo` also accepts a name with a sub-folder in front.
struct Folder {
    QTemporaryDir dir;

    QString path(const QString& name) const { return dir.filePath(name); }

    // Writes a file and returns its full path. The default bytes are only a JPEG's start and end
    // markers around some text, which is enough where a test looks at names and sidecars; a test
    // that needs a real picture passes its own bytes. A failed open is reported with EXPECT
    // because ASSERT cannot be used in a function that returns a value.
    QString photo(const QString& name, const QByteArray& bytes = "\xFF\xD8jpeg\xFF\xD9") const
    {
        // Creates the missing parent folders, so "studio_0042/b.jpg" works without a step of its
        // own.
        QDir().mkpath(QFileInfo(path(name)).absolutePath());
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path(name);
    }

    // A failed write ends only this helper, not the calling test; the test is still marked as
    // failed.
    void sidecar(const QString& name, const QVariant& root, PropertyList::Format format = PropertyList::Format::xml)
    {
        ASSERT_TRUE(PropertyList::writeFile(path(name), root, format).has_value());
    }

    // Writes bytes as they are, for sidecars that are no valid property list. The parent folder
    // must already exist.
    void raw(const QString& name, const QByteArray& bytes) const
    {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
};

// Keeps the order of the items, so comparing the result checks the sorting as well as the
// selection.
QStringList names(const std::vector<FolderFileItem>& items)
{
    QStringList out;
    for (const auto& item : items)
        out << item.filename;
    return out;
}

TEST(FolderFiles, ListsPhotosWithTheirSidecarsInCodePointOrder)
{
    Folder f;
    f.photo("ma001.jpg");
    f.sidecar("ma001.jpg.plist",
        QVariantMap{
            {"code", "A1,B2"}, {"account", "studio"}, {"locationid", "0042"}, {"email", ""}, {"keypw", "0a1b2c3d"}},
        PropertyList::Format::binary);
    f.photo("ma002.JPG");
    f.photo("x.jpeg");
    f.photo(".h.jpg");
    f.photo("y.jpg");
    // A sidecar's name is the photo's whole file name plus ".plist", so this one does not belong
    // to y.jpg and its code must not turn up.
    f.sidecar("y.plist", QVariantMap{{"code", "WRONG"}});
    f.photo("Zeta.jpg"); // capitals sort before small letters
    f.sidecar("Zeta.jpg.plist", QVariantMap{{"code", 42}, {"account", "acme"}});
    f.photo("arr.jpg");
    // The file is a valid property list, but its root is an array, so the photo counts as having
    // no sidecar.
    f.sidecar("arr.jpg.plist", QVariantList{"not", "a", "dictionary"});
    QDir().mkpath(f.path("sub"));
    f.photo("sub/inner.jpg");

    const auto items = FolderFileLoader::loadFiles(f.dir.path());
    // "Z" (0x5A) comes before "a" (0x61), which puts Zeta.jpg first. The .jpeg file, the hidden
    // file and the photo in the sub-folder are left out, while the extension in capitals is
    // accepted.
    EXPECT_EQ(names(items), (QStringList{"Zeta.jpg", "arr.jpg", "ma001.jpg", "ma002.JPG", "y.jpg"}));
    const FolderFileItem& first = items[2];
    EXPECT_EQ(first.basecode, "A1,B2");
    EXPECT_EQ(first.account, "studio");
    EXPECT_EQ(first.locationCode, "0042");
    EXPECT_TRUE(first.hasPlist);
    EXPECT_EQ(first.photoURL, f.path("ma001.jpg"));
    EXPECT_TRUE(items[0].hasPlist);
    EXPECT_TRUE(items[0].basecode.isEmpty()); // a number is no code
    EXPECT_EQ(items[0].account, "acme");
    // These are arr.jpg, ma002.JPG and y.jpg: one with an unusable sidecar and two with none under
    // the right name.
    for (const int i : {1, 3, 4}) {
        EXPECT_FALSE(items[size_t(i)].hasPlist) << i;
        EXPECT_TRUE(items[size_t(i)].basecode.isEmpty()) << i;
    }
}

TEST(FolderFiles, EveryLoadMakesNewRecords)
{
    Folder f;
    f.photo("a.jpg");
    const auto one = FolderFileLoader::loadFiles(f.dir.path());
    const auto two = FolderFileLoader::loadFiles(f.dir.path());
    ASSERT_EQ(one.size(), 1u);
    // The id belongs to the record and not to the file, so it cannot be used to find a photo again
    // after a reload; the path can.
    EXPECT_NE(one[0].id, two[0].id);
    EXPECT_EQ(one[0].photoURL, two[0].photoURL);
}

TEST(FolderFiles, MissingFolderAndSidecarsNotReadGiveEmptyFields)
{
    Folder f;
    EXPECT_TRUE(FolderFileLoader::loadFiles(f.path("absent")).empty());
    f.photo("a.jpg");
    f.sidecar("a.jpg.plist", QVariantMap{{"code", "C3"}});
    // The second argument turns the reading of sidecars off. The photo is still listed, with the
    // same empty fields as one that has no sidecar.
    const auto items = FolderFileLoader::loadFiles(f.dir.path(), false);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].hasPlist);
    EXPECT_TRUE(items[0].basecode.isEmpty());
}

TEST(FolderFiles, LinksNamedLikePhotosAreNotListed)
{
    Folder f;
    // The link's target exists, so the link is left out for being a link and not for being broken.
    const QString outside = f.photo("elsewhere/secret.bin");
    ASSERT_TRUE(QFile::link(outside, f.path("link.jpg")));
    f.photo("real.jpg");
    EXPECT_EQ(names(FolderFileLoader::loadFiles(f.dir.path())), QStringList{"real.jpg"});
}

TEST(FolderFiles, OversizedSidecarIsNotRead)
{
    Folder f;
    f.photo("a.jpg");
    f.raw("a.jpg.plist", QByteArray(2 * 1024 * 1024, ' '));
    const auto items = FolderFileLoader::loadFiles(f.dir.path());
    // A sidecar that is refused costs the photo only its fields, not its place in the list.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(items[0].hasPlist);
}

// The folder name is split at the first underscore that follows some text: "studio_00_42" gives
// "studio" and "00_42", and "_lead_7" gives "lead" and "7". A name without an underscore gives no
// account.
TEST(FolderFiles, SubfolderModeTakesAccountAndLocationFromTheFolderName)
{
    Folder f;
    f.photo("studio_0042/b.jpg");
    f.photo("studio_00_42/c.jpg");
    f.photo("_lead_7/d.jpg");
    f.photo("plain/e.jpg");
    f.photo("named_1/a.jpg");
    f.sidecar("named_1/a.jpg.plist", QVariantMap{{"account", "own"}});
    f.photo("top.jpg"); // not in a sub-folder: not listed in this mode
    const auto items = FolderFileLoader::loadFiles(f.dir.path(), true, false);
    // The list is sorted by file name across all sub-folders. Sorted by folder, d.jpg from
    // "_lead_7" would come first.
    ASSERT_EQ(names(items), (QStringList{"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg"}));
    EXPECT_EQ(items[0].account, "own");
    // A sidecar replaces the folder name as a whole: the "1" of "named_1" does not fill in the
    // location the sidecar lacks.
    EXPECT_TRUE(items[0].locationCode.isEmpty());
    EXPECT_EQ(items[1].account, "studio");
    EXPECT_EQ(items[1].locationCode, "0042");
    EXPECT_EQ(items[1].subfolder, "studio_0042");
    EXPECT_EQ(items[2].locationCode, "00_42");
    EXPECT_EQ(items[3].account, "lead");
    EXPECT_EQ(items[3].locationCode, "7");
    EXPECT_TRUE(items[4].account.isEmpty());
}

TEST(FolderFiles, DeletingAPhotoTakesItsSidecarEvenWhenItCouldNotBeRead)
{
    Folder f;
    f.photo("a.jpg");
    f.raw("a.jpg.plist", "<plist><dict><key>email</key><string>x@example.com</stri"); // broken
    const auto items = FolderFileLoader::loadFiles(f.dir.path());
    ASSERT_EQ(items.size(), 1u);
    ASSERT_FALSE(items[0].hasPlist);
    // An empty text means that everything was deleted. `hasPlist` is false here, so the deletion
    // cannot rely on it to decide whether a sidecar exists.
    EXPECT_TRUE(FolderFileLoader::deleteFile(items[0]).isEmpty());
    EXPECT_FALSE(QFile::exists(f.path("a.jpg")));
    EXPECT_FALSE(QFile::exists(f.path("a.jpg.plist")));
}

TEST(FolderFiles, AFileThatCannotBeDeletedIsReported)
{
    Folder f;
    f.photo("a.jpg");
    f.sidecar("a.jpg.plist", QVariantMap{{"code", "A"}});
    const auto items = FolderFileLoader::loadFiles(f.dir.path());
    ASSERT_EQ(items.size(), 1u);
    // A sidecar that became a folder cannot be removed as a file (read-only modes stop no root).
    ASSERT_TRUE(QFile::remove(f.path("a.jpg.plist")));
    // `photo` creates parent folders, so this turns a.jpg.plist into a folder that is not empty.
    // The item still says it has a sidecar, as it was loaded earlier.
    f.photo("a.jpg.plist/inside");
    const QString problem = FolderFileLoader::deleteFile(items[0]);
    EXPECT_TRUE(problem.contains("a.jpg.plist")) << problem.toStdString();
}

TEST(FolderFiles, ALargeFolderLoadsWithoutHoldingTheGuiThread)
{
    Folder f;
    for (int i = 0; i < 3000; ++i) {
        // Six digits with leading zeros make the name order equal the number order, so the first
        // item has code "0" and the last is number 2999.
        const QString name = QStringLiteral("ma%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        f.photo(name);
        f.sidecar(name + ".plist", QVariantMap{{"code", QString::number(i)}});
    }
    FolderListing listing;
    // The spy must be connected before `load`, or an early signal could be missed.
    QSignalSpy loaded(&listing, &FolderListing::loaded);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(1);
    listing.load(f.dir.path());
    EXPECT_TRUE(loaded.isEmpty()); // nothing was read before load() returned
    ASSERT_TRUE(testsupport::waitUntil([&] { return !loaded.isEmpty(); }));
    EXPECT_GT(ticks, 0); // the event loop kept running while the folder was read
    // The signal carries the load's number first and the items second.
    const auto items = loaded.first().at(1).value<std::vector<FolderFileItem>>();
    ASSERT_EQ(items.size(), 3000u);
    EXPECT_EQ(items.front().basecode, "0");
    EXPECT_EQ(items.back().filename, "ma002999.jpg");
}

TEST(FolderFiles, OnlyTheNewestLoadIsAnnounced)
{
    Folder f;
    f.photo("one/a.jpg");
    f.photo("two/b.jpg");
    f.photo("two/c.jpg");
    FolderListing listing;
    QSignalSpy loaded(&listing, &FolderListing::loaded);
    listing.load(f.path("one"));
    // `load` returns the number that its signal will carry, which tells the two loads apart.
    const qint64 newest = listing.load(f.path("two"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !listing.isLoading(); }));
    ASSERT_TRUE(testsupport::handlePostedEvents()); // the earlier load's result has arrived
    ASSERT_EQ(loaded.size(), 1);
    EXPECT_EQ(loaded.first().at(0).toLongLong(), newest);
}

TEST(FolderFiles, DetailRecordIsAJpegWithTheQueueStatus)
{
    Folder f;
    // The picture is stored as 40 by 30 with orientation 6, a quarter turn, so the record must
    // give 30 by 40.
    const QString path = f.photo("p.jpg", testimages::jpeg(testimages::quadrants(40, 30), 6));
    f.sidecar("p.jpg.plist", QVariantMap{{"code", "A1"}, {"keypw", "0a1b2c3d"}});
    const UnifiedPhotoInfo plain = FolderPhotoInfo::forFile(path);
    EXPECT_EQ(plain.fileType, "JPEG");
    EXPECT_EQ(plain.dimensions, QSize(30, 40));
    // The sidecar's `keypw` value must not reach any row that is shown.
    for (const auto& [label, value] : plain.extraRows)
        EXPECT_NE(value, "0a1b2c3d") << label.toStdString();

    const UnifiedPhotoInfo failed = FolderPhotoInfo::forQueued(path, "Failed", QString("timed out"), 5000);
    // Without two rows, `size() - 2` below would wrap around, as the size is unsigned.
    ASSERT_GE(failed.extraRows.size(), 2u);
    EXPECT_EQ(failed.extraRows[failed.extraRows.size() - 2], (UnifiedPhotoInfo::Row{"Status", "Failed"}));
    EXPECT_EQ(failed.extraRows.back(), (UnifiedPhotoInfo::Row{"Error", "timed out"}));
    // A size above zero is taken from the caller, whatever the file on disk has. The 0 passed
    // below means unknown, and the file's own size is used.
    EXPECT_EQ(failed.fileSize, 5000);
    const UnifiedPhotoInfo pending = FolderPhotoInfo::forQueued(path, "Pending", std::nullopt, 0);
    // Without an error text no "Error" row is added, so the status is the last row.
    EXPECT_EQ(pending.extraRows.back(), (UnifiedPhotoInfo::Row{"Status", "Pending"}));
    EXPECT_EQ(pending.fileSize, QFileInfo(path).size());
}

} // namespace
