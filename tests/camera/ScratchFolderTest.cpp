/*
 * Runs the scratch folder first on its own, against throwaway directories, then through a camera
 * manager that reads the same folder on a pool and publishes the result. The direct tests fix
 * which names count as downloads, how they are ordered and named, and how a photo and its tag are
 * saved and removed together. The manager tests seed files, ask for a refresh and call `settle()`
 * before looking at the list, the count or the log. The race tests hold back a finished listing
 * with an event filter, change the folder in that gap, and then check what was published
 * afterwards.
 */
#include "camera/ScratchFolder.h"
#include "camera/TetheredDownload.h"
#include "foundation/CaptureTag.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "support/CameraRig.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <utime.h>

#include <functional>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

// A failed ASSERT returns from this helper alone; the calling test carries on. The one-byte
// default is enough for listing tests, which go by the file's name and not its content.
void writeFile(const QString& path, const QByteArray& bytes = "x")
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Modification times a minute apart: birth times may all be equal on a fast disk.
void setAge(const QString& path, int minutesAgo)
{
    // `utime` takes whole seconds, so minutes are scaled: an age of 30 puts the file 1800 seconds
    // in the past.
    const time_t when = time(nullptr) - minutesAgo * 60;
    const utimbuf times{when, when};
    ASSERT_EQ(::utime(QFile::encodeName(path).constData(), &times), 0);
}

// Keeps the order of the paths, so the result can be compared where order is what is being tested.
QStringList names(const QStringList& paths)
{
    QStringList out;
    for (const QString& path : paths)
        out.append(QFileInfo(path).fileName());
    return out;
}

TEST(ScratchFolder, TakesVisibleRegularFilesOfEveryKindItSavesWhateverTheirCase)
{
    QTemporaryDir dir;
    writeFile(dir.filePath(u"a.JPG"_s));
    writeFile(dir.filePath(u"b.jpg"_s));
    writeFile(dir.filePath(u".c.jpg"_s));
    writeFile(dir.filePath(u"d.jpeg"_s));
    // Raw files and other objects are saved here too, beside the photos.
    writeFile(dir.filePath(u"g.CR2"_s));
    writeFile(dir.filePath(u"h.cr3"_s));
    writeFile(dir.filePath(u"i.bin"_s));
    writeFile(dir.filePath(u".j.cr2"_s));
    // Three near misses must stay out of the list: an extension that is no saved kind, the bare
    // name `cr2` with no dot before it, and `d.jpeg` above, since only the `jpg` spelling counts.
    writeFile(dir.filePath(u"k.txt"_s));
    writeFile(dir.filePath(u"cr2"_s));
    // Named like scratch files, but not files of ours.
    ASSERT_TRUE(QFile::link(dir.filePath(u"a.JPG"_s), dir.filePath(u"e.jpg"_s)));
    ASSERT_TRUE(QDir(dir.path()).mkdir(u"f.jpg"_s));
    const ScratchFolder folder(dir.path());
    QStringList listed = names(folder.list());
    // `list()` is not relied on for any order here, so the names are sorted before the comparison.
    listed.sort();
    EXPECT_EQ(listed, (QStringList{u"a.JPG"_s, u"b.jpg"_s, u"g.CR2"_s, u"h.cr3"_s, u"i.bin"_s}));
    EXPECT_TRUE(ScratchFolder(dir.filePath(u"missing"_s)).list().isEmpty());
}

TEST(ScratchFolder, ListsNewestFirstAndUndatedLast)
{
    QTemporaryDir dir;
    // Made in this order and aged to match, so birth and modification times agree.
    for (const auto& [name, age] : {std::pair{u"old.jpg"_s, 30}, {u"middle.jpg"_s, 10}, {u"new.jpg"_s, 1}}) {
        // The oldest file is created first, so a listing in creation order would come out reversed
        // and fail.
        writeFile(dir.filePath(name));
        setAge(dir.filePath(name), age);
    }
    EXPECT_EQ(
        names(ScratchFolder(dir.path()).listNewestFirst()), (QStringList{u"new.jpg"_s, u"middle.jpg"_s, u"old.jpg"_s}));
    // A file gone before its date was read has none.
    const QStringList sorted = ScratchFolder::newestFirst({dir.filePath(u"gone.jpg"_s), dir.filePath(u"old.jpg"_s)});
    // The missing file was passed in first, so finding it last shows it was moved there and not
    // merely left in place.
    EXPECT_EQ(names(sorted), (QStringList{u"old.jpg"_s, u"gone.jpg"_s}));
}

TEST(ScratchFolder, TetheredNamesCarryTheTimeAndTheHandle)
{
    // Every part is padded to a fixed width: 14:03:07 becomes `140307`, and the handle is written
    // as eight upper-case hex digits.
    EXPECT_EQ(ScratchFolder::tetheredBaseName(QDateTime(QDate(2024, 5, 1), QTime(14, 3, 7)), 0x0000ABCD),
        u"IMG_20240501_140307_0000ABCD"_s);
    // The extension comes from the bytes themselves, with no name to go by. Content that is not
    // recognised, including an empty download, falls back to `bin`.
    const std::pair<QByteArray, QString> kinds[] = {
        {QByteArray::fromHex("FFD8FFE000104A464946"), u"jpg"_s},
        {QByteArray::fromHex("49492A00100000004352020000"), u"cr2"_s},
        {QByteArray::fromHex("000000186674797063727820"), u"cr3"_s},
        {QByteArray("not a picture"), u"bin"_s},
        {QByteArray(), u"bin"_s},
    };
    for (const auto& [bytes, extension] : kinds)
        EXPECT_EQ(ScratchFolder::extensionFor(bytes), extension) << bytes.toHex().toStdString();
}

TEST(ScratchFolder, ASaveNeverReplacesAFileAndLeavesNoPartialOne)
{
    using Save = std::expected<QString, QString> (*)(
        const QString&, const QString&, const QString&, const QByteArray&, const QByteArray&);
    // Both ways of saving have the same signature and must keep the same promises, so the whole
    // body runs once for each, in a fresh directory.
    for (const Save save : {&ScratchFolder::saveUnique, &ScratchFolder::saveThroughTemporaryName}) {
        QTemporaryDir dir;
        const auto first = save(dir.path(), u"IMG_20240501_140307_0000ABCD"_s, u"jpg"_s, "one", {});
        // Same base name and extension as the first save: the second must step aside to a `-2`
        // suffix, and the first file must still read "one" afterwards.
        const auto second = save(dir.path(), u"IMG_20240501_140307_0000ABCD"_s, u"jpg"_s, "two", {});
        ASSERT_TRUE(first && second);
        EXPECT_EQ(QFileInfo(*first).fileName(), u"IMG_20240501_140307_0000ABCD.jpg"_s);
        EXPECT_EQ(QFileInfo(*second).fileName(), u"IMG_20240501_140307_0000ABCD-2.jpg"_s);
        QFile a(*first), b(*second);
        ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        EXPECT_EQ(a.readAll(), "one");
        EXPECT_EQ(b.readAll(), "two");
        // Private, and nothing else, hidden or not, is left behind.
        EXPECT_EQ(QFileInfo(*first).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
        // Hidden files are counted too, so a temporary file left under a dotted name would make
        // this three.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 2);

        // A save does not create the folder it is given: a missing one is reported as an error
        // that names the path.
        const auto failed = save(dir.filePath(u"missing"_s), u"x"_s, u"jpg"_s, "three", {});
        ASSERT_FALSE(failed);
        EXPECT_TRUE(failed.error().contains(dir.filePath(u"missing"_s))) << failed.error().toStdString();
    }
}

// A download is on disk with the customer it was taken for, or not at all; a
// tag whose photo never got its name (a save cut short) is swept, and a
// removed download takes its tag along.
TEST(ScratchFolder, ADownloadAndItsTagAppearTogether)
{
    using Save = std::expected<QString, QString> (*)(
        const QString&, const QString&, const QString&, const QByteArray&, const QByteArray&);
    for (const Save save : {&ScratchFolder::saveUnique, &ScratchFolder::saveThroughTemporaryName}) {
        QTemporaryDir dir;
        CaptureTag tag;
        tag.session = QUuid::createUuid();
        tag.code = u"CUST-A"_s;
        tag.shot = QUuid::createUuid();
        // The tag is passed to the save already encoded, as a property list with the capture map
        // under one key; `tagOf` must read an equal tag back from it.
        const QByteArray tagBytes
            = *PropertyList::encode(QVariantMap{{SidecarKeys::capture, tag.toMap()}}, PropertyList::Format::xml);
        // A tag left without its photo by an earlier save cut short, under the name the next save takes.
        QFile stray(dir.filePath(u"IMG_20240501_140307_0000ABCD.jpg.plist"_s));
        ASSERT_TRUE(stray.open(QIODevice::WriteOnly));
        stray.write("stale");
        stray.close();

        const auto saved = save(dir.path(), u"IMG_20240501_140307_0000ABCD"_s, u"jpg"_s, "one", tagBytes);
        ASSERT_TRUE(saved);
        // Equality here also shows that the stale bytes are not taken for this photo's tag.
        EXPECT_EQ(ScratchFolder::tagOf(*saved), tag);
        // Empty tag bytes mean that no tag file is written, so `tagOf` has nothing to return for
        // this photo.
        const auto untagged = save(dir.path(), u"IMG_20240501_140307_0000ABCD"_s, u"jpg"_s, "two", {});
        ASSERT_TRUE(untagged);
        EXPECT_FALSE(ScratchFolder::tagOf(*untagged));
        ScratchFolder folder(dir.path());
        EXPECT_EQ(folder.list().size(), 2) << "tags are never listed as downloads";
        // Two photos and one tag. Had the save avoided the stale tag by choosing another name,
        // that tag would still be here as a fourth file.
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 3);

        // Renaming the photo leaves its old name free, so the tag written next belongs to no file.
        // The sweep must return 1: this tag goes, while the one beside the saved photo stays.
        ASSERT_TRUE(QFile::rename(*untagged, *untagged + u".gone"_s));
        QFile orphanTag(ScratchFolder::tagPath(*untagged));
        ASSERT_TRUE(orphanTag.open(QIODevice::WriteOnly));
        orphanTag.close();
        EXPECT_EQ(folder.removeStrayTags(), 1);
        EXPECT_TRUE(ScratchFolder::remove(*saved));
        EXPECT_FALSE(QFileInfo::exists(ScratchFolder::tagPath(*saved)));
    }
}

TEST(TetheredDownload, APhotoIsMeasuredAndARawFileKeptUnderItsOwnKind)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(u"Scratch"_s);
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    // The folder does not exist yet when `store` is called, unlike in the plain saves above, which
    // fail in that case. The handle 0x12 ends up in the name as `00000012`.
    const auto photo = TetheredDownload::store(folder, 0x12, *PlatformImage::jpegData(picture, 0.9));
    ASSERT_TRUE(photo.file);
    EXPECT_TRUE(photo.file->endsWith(u"_00000012.jpg"_s));
    EXPECT_EQ(photo.photoSize, QSize(40, 30));
    // The folder is made, private.
    EXPECT_EQ(
        QFileInfo(folder).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
        0);

    // A recognisable start followed by 500 bytes of filler: enough to choose the extension, but no
    // picture size is reported for it.
    const auto raw = TetheredDownload::store(
        folder, 0x13, QByteArray::fromHex("49492A00100000004352020000") + QByteArray(500, 'r'));
    ASSERT_TRUE(raw.file);
    EXPECT_TRUE(raw.file->endsWith(u"_00000013.cr2"_s));
    EXPECT_FALSE(raw.photoSize.has_value());
}

// Seeds four files of which two count as downloads: the hidden one and the `.jpeg` one are there
// to be ignored. The base `SetUp` comes last because it makes the manager, whose first listing
// must find them.
class ScratchManagerTest : public CameraRig {
protected:
    void SetUp() override
    {
        // The files are there before the manager is made.
        QDir().mkpath(scratch());
        writeFile(scratch() + u"/a.JPG"_s);
        setAge(scratch() + u"/a.JPG"_s, 10);
        writeFile(scratch() + u"/b.jpg"_s);
        writeFile(scratch() + u"/.c.jpg"_s);
        writeFile(scratch() + u"/d.jpeg"_s);
        CameraRig::SetUp();
    }
};

TEST_F(ScratchManagerTest, TheFirstListingSetsTheCount)
{
    // The folder is read on the manager's pool.
    settle();
    // The count starts from the files already on disk, so it is 2 although nothing was downloaded
    // in this run.
    EXPECT_EQ(manager->savedPhotoCount(), 2);
    QStringList listed = names(manager->savedPhotoURLs());
    listed.sort();
    EXPECT_EQ(listed, (QStringList{u"a.JPG"_s, u"b.jpg"_s}));
}

TEST_F(ScratchManagerTest, RefreshesPublishOnlyChangesAndNeverCount)
{
    settle();
    manager->refreshScratchFolder();
    settle();
    // A refresh that finds the same files leaves no log line, which lets the next check expect
    // exactly one.
    EXPECT_TRUE(log.messages(u"ptp"_s).isEmpty());
    writeFile(scratch() + u"/e.jpg"_s);
    manager->refreshScratchFolder();
    manager->refreshScratchFolder();
    settle();
    // Two refreshes asked for back to back produce a single line, because only one of them can
    // find a change from two files to three.
    EXPECT_EQ(log.messages(u"ptp"_s), QStringList{u"refreshScratchFolder \u2014 now 3 on disk"_s});
    // The count and the list part ways here: three files are listed, but a file found by a refresh
    // is not added to the count.
    EXPECT_EQ(manager->savedPhotoCount(), 2);

    manager->removeScratchFile(scratch() + u"/e.jpg"_s);
    EXPECT_FALSE(QFileInfo::exists(scratch() + u"/e.jpg"_s));
    // Checked without settling: a removal through the manager takes effect in the list at once,
    // not at the next listing.
    EXPECT_EQ(manager->savedPhotoURLs().size(), 2);
    // Only files of the scratch folder are deleted.
    QTemporaryDir elsewhere;
    writeFile(elsewhere.filePath(u"keep.jpg"_s));
    manager->removeScratchFile(elsewhere.filePath(u"keep.jpg"_s));
    EXPECT_TRUE(QFileInfo::exists(elsewhere.filePath(u"keep.jpg"_s)));

    // Drops the refresh line, so that the comparison below sees only what clearing the folder
    // logs.
    log.clear();
    manager->clearScratchFolder();
    EXPECT_TRUE(manager->savedPhotoURLs().isEmpty());
    EXPECT_TRUE(manager->ptpScratchOrphanURLs().isEmpty());
    EXPECT_EQ(log.messages(u"ptp"_s), QStringList{u"cleared scratch folder (2 file(s))"_s});
    EXPECT_EQ(manager->savedPhotoCount(), 2);
    // Clearing deletes what the folder lists as downloads, here `a.JPG` and `b.jpg`, and leaves
    // other files alone. The count is not lowered either.
    EXPECT_TRUE(QFileInfo::exists(scratch() + u"/d.jpeg"_s));
}

TEST_F(ScratchManagerTest, MonitoringRefreshesTheListEveryFiveSeconds)
{
    manager->startAutoMonitor();
    // Lets the listing made at the start finish before the new file is written; otherwise that
    // listing could pick it up and the four-second check would fail.
    settle();
    writeFile(scratch() + u"/later.jpg"_s);
    runFor(4s);
    EXPECT_EQ(manager->savedPhotoURLs().size(), 2);
    runFor(1s);
    EXPECT_EQ(manager->savedPhotoURLs().size(), 3);
    // A second start changes nothing.
    manager->startAutoMonitor();
    EXPECT_EQ(log.messages(u"ptp"_s).count(u"startAutoMonitor \u2014 browser running for app lifetime"_s), 1);
}

// Runs `meanwhile` just before the manager takes the next result handed back to it, so a
// listing that has read the folder lands only after what the test does.
class BeforeNextResult : public QObject {
public:
    // Install it after asking for the refresh but before the event loop runs again, with earlier
    // work settled: the first queued call to reach the manager sets it off, whichever call that
    // is.
    explicit BeforeNextResult(QObject& manager, std::function<void()> meanwhile)
        : m_meanwhile(std::move(meanwhile))
    {
        manager.installEventFilter(this);
    }
    // The callback is emptied when it is run, so an empty one means it has been used. A test must
    // check this, or it could pass without the race having happened.
    bool ran() const { return !m_meanwhile; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Qt delivers a call queued from another thread as a `MetaCall` event, so this is the
        // moment between a result being ready and the manager acting on it.
        if (event->type() == QEvent::MetaCall && m_meanwhile) {
            // The filter goes first and the member is emptied before the call, because the
            // callback may itself run the event loop. Further queued calls then reach the manager
            // normally and cannot start it a second time.
            watched->removeEventFilter(this);
            std::exchange(m_meanwhile, {})();
        }
        // Returning false passes the held event on, so the manager still takes the listing, now
        // out of date.
        return false;
    }

private:
    std::function<void()> m_meanwhile;
};

// A listing under way while files leave the folder never brings them back: not in any list
// published after, nor on disk.
TEST_F(ScratchManagerTest, AFileRemovedWhileTheFolderIsReadNeverComesBack)
{
    // `file` is a bare name in the scratch folder; `meanwhile` is given the full path built from
    // it.
    struct Race {
        const char* what;
        QString file;
        std::function<void(CanonCameraManager&, const QString&)> meanwhile;
    };
    const Race races[] = {
        {"a listed photo removed through the manager", u"a.JPG"_s,
            [](CanonCameraManager& camera, const QString& file) { camera.removeScratchFile(file); }},
        {"a photo not listed yet removed through the manager", u"new.jpg"_s,
            [](CanonCameraManager& camera, const QString& file) { camera.removeScratchFile(file); }},
        // As the workflow does with the leftovers it stores: removed on its worker, then a new listing.
        {"a photo stored behind the manager's back, then listed again", u"b.jpg"_s,
            [](CanonCameraManager& camera, const QString& file) {
                ASSERT_TRUE(ScratchFolder::remove(file));
                camera.refreshScratchFolder();
            }},
    };
    for (const Race& race : races) {
        SCOPED_TRACE(race.what);
        // The previous race removed a file, so each one starts from a rebuilt folder.
        QDir(scratch()).removeRecursively();
        QDir().mkpath(scratch());
        writeFile(scratch() + u"/a.JPG"_s);
        writeFile(scratch() + u"/b.jpg"_s);
        manager->refreshScratchFolder();
        // The manager's list is now `a.JPG` and `b.jpg`. `new.jpg` is written only after this, so
        // it is on disk but not yet listed when the race begins.
        settle();
        writeFile(scratch() + u"/new.jpg"_s);
        const QString file = scratch() + u'/' + race.file;

        std::vector<QStringList> published;
        // Records the list at every change, so a file that came back briefly and vanished again is
        // caught as well as one in the final list.
        const auto watch = QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(),
            [&] { published.push_back(manager->savedPhotoURLs()); });
        manager->refreshScratchFolder();
        const BeforeNextResult hook(*manager, [&] { race.meanwhile(*manager, file); });
        settle();
        // The connection writes to `published` by reference, and that vector ends with this pass
        // of the loop.
        QObject::disconnect(watch);

        ASSERT_TRUE(hook.ran());
        EXPECT_FALSE(QFileInfo::exists(file));
        for (const QStringList& list : published)
            EXPECT_FALSE(list.contains(file)) << list.join(u", "_s).toStdString();
        // The other files must survive: with `a.JPG` removed, the list is `b.jpg` and `new.jpg`.
        // Simply throwing the late listing away, without another to replace it, would leave
        // `new.jpg` out.
        QStringList expected{u"a.JPG"_s, u"b.jpg"_s, u"new.jpg"_s};
        expected.removeOne(race.file);
        QStringList listed = names(manager->savedPhotoURLs());
        listed.sort();
        EXPECT_EQ(listed, expected);
    }
}

// Seeds no files of its own, so the one photo taken in the test is all that the list may hold.
class ScratchListingTest : public CameraRig { };

// A photo downloaded while the folder is read stays listed first once the listing is taken.
TEST_F(ScratchListingTest, APhotoDownloadedWhileTheFolderIsReadStaysListed)
{
    startSession();
    settle();
    std::vector<QStringList> published;
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(),
        [&] { published.push_back(manager->savedPhotoURLs()); });
    // Taken before the refresh, to prove further down that the whole race fitted inside one
    // five-second refresh interval.
    const auto start = clock->now();
    manager->refreshScratchFolder();
    // A whole capture and download runs inside the filter, while the listing that was read before
    // the photo existed waits to be delivered.
    const BeforeNextResult hook(*manager, [&] {
        manager->takePicture();
        ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1 && !manager->isDownloading(); }));
    });
    settle();
    ASSERT_TRUE(hook.ran());
    // The refresh loop's own next listing would hide the race.
    ASSERT_LT(clock->now() - start, 5s);
    ASSERT_EQ(manager->savedPhotoURLs().size(), 1);
    const QString photo = manager->savedPhotoURLs().first();
    EXPECT_TRUE(QFileInfo(photo).isFile());
    // Lists published before the photo arrived may lack it, so the check starts at the first one
    // that has it.
    const auto arrived = std::ranges::find_if(published, [&](const QStringList& list) { return list.contains(photo); });
    ASSERT_NE(arrived, published.end());
    // From then on each published list must be exactly this photo, which rules out both a brief
    // disappearance and a duplicate entry.
    for (auto list = arrived; list != published.end(); ++list)
        EXPECT_EQ(*list, QStringList{photo});
}

} // namespace
