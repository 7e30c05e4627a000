/*
 * These tests run `LocalPhotosManager` over a real folder of photos and videos and compare what it
 * lists, logs and shows. Granting access starts a scan in the background, and the items, the
 * signals and the log line come when it ends, so a test waits before it reads them. Filters are
 * set first and take effect with the next `refresh`. Each refresh that is let through gets a
 * higher generation number, and only the newest one publishes. Thumbnails are separate background
 * jobs, requested item by item.
 */
#include "media/LocalPhotosManager.h"
#include "foundation/DefaultsStore.h"
#include "media/PhotoFolderFixture.h"
#include "support/StdoutCapture.h"
#include "support/TestSupport.h"

#include <QCryptographicHash>
#include <QDirIterator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

using mediatest::setModified;
using mediatest::writeFile;
using mediatest::writePhoto;
using Filter = LocalPhotosManager::MediaFilter;

// A local time in May 2024. The fixture and the expectations both use it, so they agree in any
// time zone.
QDateTime at(int day, int hour, int minute = 0)
{
    return {QDate(2024, 5, day), QTime(hour, minute)};
}

/// A photo folder with dated photos, one turned, one without EXIF, a video,
/// a sub-folder and files the library does not show.
class PhotoLibrary : public testing::Test {
protected:
    // Every listed file gets a date of its own, so newest first allows just one order. The files
    // must be complete before a test grants access, because that starts the scan.
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        ASSERT_TRUE(pictures.isValid());
        root = pictures.path();
        writePhoto(root + "/a.jpg", {200, 100}, at(6, 14));
        // Stored as 200 by 100 with orientation 6, a quarter turn, so it is shown as 100 by 200.
        writePhoto(root + "/b.jpg", {200, 100}, at(6, 15), 6);
        writePhoto(root + "/c.JPG", {64, 48}, at(7, 9));
        writePhoto(root + "/trip/e.jpg", {80, 60}, at(5, 10));
        writePhoto(root + "/d.png.jpg.tmp", {10, 10}, at(9, 9)); // not a photo by name
        QImage png(30, 20, QImage::Format_RGB32);
        png.fill(Qt::darkCyan);
        png.save(root + "/d.png");
        // The file's time is set after saving, since writing the file would set it to now.
        setModified(root + "/d.png", at(1, 12));
        mediatest::writeVideo(root + "/clip.mp4", {64, 48}, 25, QColor(200, 40, 40), at(8, 18));
        // A video by name with no container inside: it must still be listed, with its file time
        // and a duration of 0.
        writeFile(root + "/broken.mov", QByteArray(2048, '\0'));
        setModified(root + "/broken.mov", at(2, 12));
        writeFile(root + "/notes.txt", "not a photo");
        writePhoto(root + "/.hidden.jpg", {10, 10}, at(9, 9));
        defaults = std::make_unique<DefaultsStore>(home.filePath("defaults.json"));
        manager = std::make_unique<LocalPhotosManager>(*defaults);
    }

    // Waits for the jobs as well as for the loading state, so that a scan overtaken by a newer one
    // has also ended. A timeout ends only this helper; the test goes on but is marked as failed.
    void waitForRefresh()
    {
        ASSERT_TRUE(testsupport::waitUntil([&] { return !manager->isLoading() && manager->jobsInFlight() == 0; }));
    }

    void grantAndLoad()
    {
        // No `refresh` call is needed, as granting access to an existing folder starts the first
        // scan.
        manager->grantAccess(root);
        waitForRefresh();
    }

    QStringList names() const
    {
        QStringList list;
        for (const auto& item : manager->items())
            list << item.id.mid(root.size() + 1);
        return list;
    }

    // Returns a reference into the manager's own list, so it must not be kept across a refresh;
    // copy the item if it has to last. An unknown name is recorded as a failure and the first item
    // stands in for it.
    const LocalPhotoItem& item(const QString& name) const
    {
        for (const auto& entry : manager->items()) {
            if (entry.id == root + "/" + name)
                return entry;
        }
        ADD_FAILURE() << "no item " << name.toStdString();
        return manager->items().front();
    }

    // Every file's name, size, time and contents.
    QByteArray folderFingerprint() const
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // Hidden files and folders are included, so a cache or a marker file left anywhere in the
        // library would change the result.
        QDirIterator files(
            root, QDir::Files | QDir::Hidden | QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
        QStringList entries;
        while (files.hasNext()) {
            files.next();
            const QFileInfo info = files.fileInfo();
            entries << info.filePath() + QString::number(info.size())
                    + QString::number(info.lastModified().toMSecsSinceEpoch());
            QFile file(info.filePath());
            // Folders add only their path, size and time; files add their contents too.
            if (info.isFile() && file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        }
        entries.sort();
        hash.addData(entries.join('\n').toUtf8());
        return hash.result();
    }

    // Members are destroyed in reverse order: the manager goes first, then the store it was given,
    // and the folders are deleted last.
    QTemporaryDir home;
    QTemporaryDir pictures;
    QString root;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<LocalPhotosManager> manager;
};

TEST_F(PhotoLibrary, ListsPhotosAndVideosNewestFirstWithTheirFileDates)
{
    // Taken after the fixture has written its files and before the manager has seen the folder.
    const QByteArray before = folderFingerprint();
    grantAndLoad();
    EXPECT_EQ(manager->authorization(), LocalPhotosManager::Authorization::authorized);
    // The scan goes into sub-folders, and an extension in capitals counts. The hidden photo, the
    // text file and the .tmp file are missing from the list.
    EXPECT_EQ(names(), (QStringList{"clip.mp4", "c.JPG", "b.jpg", "a.jpg", "trip/e.jpg", "broken.mov", "d.png"}));

    EXPECT_EQ(item("a.jpg").creationDate, at(6, 14));
    EXPECT_EQ(item("d.png").creationDate, at(1, 12)); // no EXIF: the file's time
    EXPECT_EQ(item("broken.mov").creationDate, at(2, 12)); // no readable video: the file's time
    // A video's date, length and size come from its container.
    EXPECT_EQ(item("clip.mp4").creationDate, at(8, 18));
    // The tolerance of 0.11 accepts 2.4 seconds as well as 2.5.
    EXPECT_NEAR(item("clip.mp4").duration, 2.5, 0.11); // the muxer may leave the last frame's length out
    EXPECT_EQ(std::pair(item("clip.mp4").pixelWidth, item("clip.mp4").pixelHeight), std::pair(64ll, 48ll));
    EXPECT_EQ(item("broken.mov").duration, 0);
    EXPECT_EQ(item("a.jpg").mediaType, LocalMediaType::image);
    EXPECT_EQ(item("clip.mp4").mediaType, LocalMediaType::video);
    // Sizes as shown: the turned photo stands upright.
    EXPECT_EQ(std::pair(item("a.jpg").pixelWidth, item("a.jpg").pixelHeight), std::pair(200ll, 100ll));
    EXPECT_EQ(std::pair(item("b.jpg").pixelWidth, item("b.jpg").pixelHeight), std::pair(100ll, 200ll));
    EXPECT_EQ(std::pair(item("d.png").pixelWidth, item("d.png").pixelHeight), std::pair(30ll, 20ll));

    // Reading the library changed nothing in it.
    EXPECT_EQ(folderFingerprint(), before);
}

// One row of the filter table. A date left out leaves that side of the range open. The name
// becomes part of the test's name, so it may hold only letters, digits and underscores.
struct FilterCase {
    const char* name;
    std::optional<QDateTime> start;
    std::optional<QDateTime> end;
    Filter filter;
    QStringList expected;
};

class PhotoLibraryFilters : public PhotoLibrary, public testing::WithParamInterface<FilterCase> { };

TEST_P(PhotoLibraryFilters, SelectByDateAndKind)
{
    // The first load fills the list with all seven items, so the filtered refresh has to replace
    // it and not merely fill an empty one.
    grantAndLoad();
    const FilterCase& c = GetParam();
    manager->setStartDate(c.start);
    manager->setEndDate(c.end);
    manager->setMediaFilter(c.filter);
    // The setters only store their values; this call applies all three in one scan.
    manager->refresh();
    waitForRefresh();
    EXPECT_EQ(names(), c.expected);
}

// The last row has a start later than its end. That is no error: the scan runs and finds nothing.
INSTANTIATE_TEST_SUITE_P(Table, PhotoLibraryFilters,
    testing::Values(
        // The start keeps its time of day: 14:00 on that day is before 14:30.
        FilterCase{"startAt1430", at(6, 14, 30), std::nullopt, Filter::all, {"clip.mp4", "c.JPG", "b.jpg"}},
        // The end day counts to its last second, whatever time it was given with.
        FilterCase{"endDayAt0800", std::nullopt, at(6, 8), Filter::all,
            {"b.jpg", "a.jpg", "trip/e.jpg", "broken.mov", "d.png"}},
        FilterCase{
            "photos", std::nullopt, std::nullopt, Filter::photos, {"c.JPG", "b.jpg", "a.jpg", "trip/e.jpg", "d.png"}},
        FilterCase{"videos", std::nullopt, std::nullopt, Filter::videos, {"clip.mp4", "broken.mov"}},
        FilterCase{"startAfterEnd", at(7, 0), at(6, 8), Filter::all, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PhotoLibrary, ARefreshSaysWhatItFound)
{
    // Capturing starts before access is granted, because the line is printed when the first scan
    // ends.
    StdoutCapture out;
    manager->setStartDate(at(7, 0));
    manager->setEndDate(at(6, 8));
    grantAndLoad();
    // The line is printed for an empty result too, and it names the filter by its raw value.
    EXPECT_TRUE(out.lines().contains(QStringLiteral("[LocalPhotos] refresh gen=1 filter=All \u2014 0 item(s)")))
        << out.lines().join('\n').toStdString();
}

TEST_F(PhotoLibrary, OnlyTheNewestOfOverlappingRefreshesPublishes)
{
    grantAndLoad();
    // Started after the first load, so the line for generation 1 is not among those compared
    // below.
    StdoutCapture out;
    QSignalSpy published(manager.get(), &LocalPhotosManager::itemsChanged);
    manager->setMediaFilter(Filter::videos);
    manager->refresh();
    manager->setMediaFilter(Filter::photos);
    // Called while the scan for videos is still under way. The first load was generation 1 and the
    // videos were 2, so this one is 3.
    manager->refresh();
    EXPECT_TRUE(manager->isLoading());
    waitForRefresh();
    EXPECT_EQ(published.count(), 1);
    EXPECT_EQ(names(), (QStringList{"c.JPG", "b.jpg", "a.jpg", "trip/e.jpg", "d.png"}));
    const QStringList lines = out.lines().filter(QStringLiteral("[LocalPhotos]"));
    // Comparing the whole list also shows that generation 2 printed nothing.
    EXPECT_EQ(lines, QStringList{QStringLiteral("[LocalPhotos] refresh gen=3 filter=Photos \u2014 5 item(s)")});
}

TEST_F(PhotoLibrary, AccessFollowsConsentAndTheFolder)
{
    StdoutCapture out;
    // With no consent stored, this neither grants access nor starts a scan.
    manager->ensureAuthorization();
    EXPECT_EQ(manager->authorization(), LocalPhotosManager::Authorization::notDetermined);
    manager->refresh();
    EXPECT_FALSE(manager->isLoading());
    // A refresh without access is dropped before it is counted, so the first real scan is still
    // generation 1.
    EXPECT_EQ(manager->refreshGeneration(), 0);

    // A folder that does not exist gives "restricted" and starts no scan. The state is not final:
    // the valid folder granted next replaces it.
    manager->grantAccess(root + "/missing");
    EXPECT_EQ(manager->authorization(), LocalPhotosManager::Authorization::restricted);
    EXPECT_FALSE(manager->isLoading());

    grantAndLoad();
    ASSERT_EQ(manager->items().size(), 7u);
    // Consent is remembered: a new manager has access at once.
    LocalPhotosManager again(*defaults);
    // The new manager shares only the store with the old one, so both the consent and the folder
    // must come from there. The wait below is needed because this call starts a scan.
    again.ensureAuthorization();
    EXPECT_EQ(again.authorization(), LocalPhotosManager::Authorization::authorized);
    EXPECT_EQ(again.folder(), root);
    ASSERT_TRUE(testsupport::waitUntil([&] { return !again.isLoading() && again.jobsInFlight() == 0; }));
    // The capture covers the whole test, so this shows that the early refresh without access left
    // no line either.
    EXPECT_TRUE(out.lines().filter(QStringLiteral("gen=0")).isEmpty());
}

TEST_F(PhotoLibrary, ThumbnailsAreSmallAndMadeOnce)
{
    grantAndLoad();
    QSignalSpy arrived(manager.get(), &LocalPhotosManager::thumbnailChanged);
    const auto& photo = item("a.jpg");
    EXPECT_FALSE(manager->thumbnail(photo.id));
    manager->requestThumbnailIfNeeded(photo);
    // The second request arrives before the first has been waited for. It must join that job or be
    // dropped, hence one signal and not two.
    manager->requestThumbnailIfNeeded(photo);
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager->jobsInFlight() == 0; }));
    EXPECT_EQ(arrived.count(), 1);
    const auto thumbnail = manager->thumbnail(photo.id);
    ASSERT_TRUE(thumbnail);
    // The width becomes 220 and the height follows the photo's shape: 200 by 100 gives 110. A
    // photo smaller than that is enlarged.
    EXPECT_EQ(thumbnail->size(), QSize(220, 110));

    // A video's thumbnail is one of its frames; one that cannot be read keeps the placeholder.
    manager->requestThumbnailIfNeeded(item("clip.mp4"));
    manager->requestThumbnailIfNeeded(item("broken.mov"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager->jobsInFlight() == 0; }));
    const auto frame = manager->thumbnail(item("clip.mp4").id);
    ASSERT_TRUE(frame);
    // 48 * 220 / 64 = 165.
    EXPECT_EQ(frame->size(), QSize(220, 165));
    // The middle of the 220 by 165 frame. The fixture's video has one colour throughout, so any
    // frame will do; the tolerance of 12 allows for lossy video coding.
    const QColor middle = frame->pixelColor(110, 82);
    EXPECT_NEAR(middle.red(), 200, 12);
    EXPECT_NEAR(middle.green(), 40, 12);
    EXPECT_NEAR(middle.blue(), 40, 12);
    EXPECT_FALSE(manager->thumbnail(item("broken.mov").id));
}

TEST_F(PhotoLibrary, InspectorInformation)
{
    grantAndLoad();
    const auto photo = manager->unifiedInfo(item("b.jpg"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->title, "b.jpg");
    EXPECT_EQ(photo->fileType, "Photo");
    // The size as shown, after the turn, and not as stored in the file.
    EXPECT_EQ(photo->dimensions, QSize(100, 200));
    EXPECT_EQ(photo->fileSize, QFileInfo(root + "/b.jpg").size());
    EXPECT_EQ(photo->capturedDate, at(6, 15));
    EXPECT_FALSE(photo->duration);
    EXPECT_EQ(
        photo->extraRows, (std::vector<UnifiedPhotoInfo::Row>{{"Favorite", "No"}, {"Identifier", root + "/b.jpg"}}));

    const auto video = manager->unifiedInfo(item("clip.mp4"));
    EXPECT_EQ(video->fileType, "Video");
    ASSERT_TRUE(video->duration);
    EXPECT_NEAR(*video->duration, 2.5, 0.11);
    EXPECT_EQ(video->dimensions, QSize(64, 48));
    // An item without an identifier names no file, so there is no information at all. That differs
    // from a file that has disappeared, which still gets a record.
    EXPECT_FALSE(manager->unifiedInfo(LocalPhotoItem{}));
    // A file gone since the scan: no name, so "Untitled".
    LocalPhotoItem gone = item("a.jpg");
    QFile::remove(gone.id);
    EXPECT_EQ(manager->unifiedInfo(gone)->title, "Untitled");
}

TEST_F(PhotoLibrary, HeicPhotosHaveTheirSizeAndAThumbnail)
{
    // Added before access is granted, so that the first scan finds it.
    writeFile(root + "/quadrants.heic", testsupport::readFixture(QStringLiteral("images/quadrants.heic")));
    grantAndLoad();
    const auto& photo = item("quadrants.heic");
    EXPECT_EQ(photo.mediaType, LocalMediaType::image);
    EXPECT_EQ(std::pair(photo.pixelWidth, photo.pixelHeight), std::pair(64ll, 48ll));
    manager->requestThumbnailIfNeeded(photo);
    ASSERT_TRUE(testsupport::waitUntil([&] { return manager->jobsInFlight() == 0; }));
    ASSERT_TRUE(manager->thumbnail(photo.id));
    EXPECT_EQ(manager->thumbnail(photo.id)->size(), QSize(220, 165));
}

TEST(MediaFilter, RawValues)
{
    EXPECT_EQ(LocalPhotosManager::toRaw(Filter::all), "All");
    EXPECT_EQ(LocalPhotosManager::toRaw(Filter::photos), "Photos");
    EXPECT_EQ(LocalPhotosManager::toRaw(Filter::videos), "Videos");
    EXPECT_EQ(LocalPhotosManager::mediaFilterFromRaw("Videos"), Filter::videos);
    // The raw text must match exactly, capitals included; any other spelling gives no filter
    // instead of a default one.
    EXPECT_EQ(LocalPhotosManager::mediaFilterFromRaw("videos"), std::nullopt);
}

// Two items with the same path are equal even if every other field differs, so comparing items
// cannot tell whether a file's date, size or kind has changed.
TEST(LocalPhotoItem, ComparesByIdentifierAlone)
{
    LocalPhotoItem a{"/p/x.jpg", at(1, 1), 1, 1, LocalMediaType::image, 0};
    LocalPhotoItem b{"/p/x.jpg", at(2, 2), 5, 5, LocalMediaType::video, 3};
    EXPECT_EQ(a, b);
}

TEST(PhotoLibraryScale, TwentyThousandFilesScanWhileTheGuiThreadRuns)
{
    QTemporaryDir home;
    QTemporaryDir pictures;
    QByteArray jpeg;
    {
        const QString sample = home.filePath("sample.jpg");
        // The photo is encoded once and its bytes are then copied, which keeps the setup for 20000
        // files short.
        writePhoto(sample, {32, 24}, at(3, 3));
        QFile file(sample);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        jpeg = file.readAll();
    }
    constexpr int kFiles = 20000;
    for (int n = 0; n < kFiles; ++n) {
        // 500 files to a folder makes 40 folders: file 19999 is IMG_19999.jpg in folder 039.
        const QString folder = pictures.filePath(QStringLiteral("%1").arg(n / 500, 3, 10, QLatin1Char('0')));
        // True for the first file of each folder, so every folder is created once, before anything
        // is written into it.
        if (n % 500 == 0)
            QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/IMG_%1.jpg").arg(n, 5, 10, QLatin1Char('0')));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(jpeg);
    }
    DefaultsStore defaults(home.filePath("defaults.json"));
    LocalPhotosManager manager(defaults);

    // Ticks of the GUI thread's event loop while the scan runs.
    int ticksWhileLoading = 0;
    QTimer ticker;
    ticker.setInterval(1);
    // Ticks outside the scan do not count. If the scan held this thread, the timer could not fire
    // while `isLoading` is true and the count would stay at 0.
    QObject::connect(&ticker, &QTimer::timeout, [&] { ticksWhileLoading += manager.isLoading() ? 1 : 0; });
    ticker.start();

    manager.grantAccess(pictures.path());
    EXPECT_TRUE(manager.isLoading());
    EXPECT_TRUE(manager.items().empty()); // nothing was read on the GUI thread
    // The longer limit leaves time for reading 20000 files on a slow machine.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !manager.isLoading(); }, std::chrono::seconds(60)));
    EXPECT_EQ(manager.items().size(), std::size_t(kFiles));
    EXPECT_GE(ticksWhileLoading, 3);
}

} // namespace
