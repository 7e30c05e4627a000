/*
 * Keeps the list of photos and videos below one consented folder and serves their thumbnails and
 * details. Consent is the stored folder path: grantAccess() saves it, ensureAuthorization()
 * derives the access state from it and the file system, and refresh() starts a scan when that
 * state allows. A coroutine waits while the scan runs on a single-thread pool, then publishes the
 * catalogue and items unless a newer refresh has taken over. Filter setters only store and
 * announce the change, which takes effect at the next refresh.
 */
#include "media/LocalPhotosManager.h"

#include "foundation/DefaultsStore.h"
#include "foundation/PlatformImage.h"
#include "foundation/ThumbnailStore.h"
#include "foundation/async/CoAwait.h"
#include "media/video/VideoProbe.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstdio>

namespace {

// 536,870,912 bytes; a file of exactly this size is still read, one byte more is refused.
constexpr qint64 kMaxPhotoFileBytes = 512ll * 1024 * 1024;

// Handed to ThumbnailStore as its maker. Videos go by path to VideoProbe, images are read into
// memory first, and any other kind gives no thumbnail.
std::optional<QImage> makeThumbnail(const QString& path, int maxSide)
{
    switch (PhotoLibraryScan::kindOf(path)) {
    case LocalMediaType::video: return VideoProbe::frame(path, maxSide);
    case LocalMediaType::image: break;
    default: return std::nullopt;
    }
    QFile file(path);
    // A photo is read whole to be decoded; a huge file named like one is left as a placeholder.
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxPhotoFileBytes)
        return std::nullopt;
    return PlatformImage::thumbnail(file.readAll(), maxSide);
}

} // namespace

QString LocalPhotosManager::toRaw(MediaFilter filter)
{
    switch (filter) {
    case MediaFilter::photos: return QStringLiteral("Photos");
    case MediaFilter::videos: return QStringLiteral("Videos");
    case MediaFilter::all: break;
    }
    return QStringLiteral("All");
}

// Searches by toRaw(), so the two directions cannot drift apart. The match is exact: "Videos"
// gives videos, while "videos" gives nothing.
std::optional<LocalPhotosManager::MediaFilter> LocalPhotosManager::mediaFilterFromRaw(const QString& raw)
{
    for (const MediaFilter filter : kAllFilters) {
        if (toRaw(filter) == raw)
            return filter;
    }
    return std::nullopt;
}

// One scan thread means a superseded scan has to leave the pool before its successor starts, so
// stopping it early matters. ThumbnailStore receives a reference to m_thumbnailJobs, which must
// therefore stay declared before m_thumbnails.
LocalPhotosManager::LocalPhotosManager(DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scanJobs(std::make_unique<BackgroundJobs>(1))
    , m_thumbnailJobs(std::make_unique<BackgroundJobs>(3))
    , m_thumbnails(
          std::make_unique<ThumbnailStore>(*m_thumbnailJobs, makeThumbnail, kThumbnailPixels, kThumbnailCacheBytes))
{
    connect(m_thumbnails.get(), &ThumbnailStore::thumbnailReady, this, &LocalPhotosManager::thumbnailChanged);
}

LocalPhotosManager::~LocalPhotosManager()
{
    // The scan pool's destructor waits for its job, so the stop request comes first to shorten
    // that wait.
    m_scanStop.request_stop();
    // Drops a suspended refreshTask() while the members it would touch on resuming still exist.
    m_scope.destroyAll();
}

void LocalPhotosManager::setStartDate(const std::optional<QDateTime>& date)
{
    if (date == m_startDate)
        return;
    m_startDate = date;
    emit filtersChanged();
}

void LocalPhotosManager::setEndDate(const std::optional<QDateTime>& date)
{
    if (date == m_endDate)
        return;
    m_endDate = date;
    emit filtersChanged();
}

void LocalPhotosManager::setMediaFilter(MediaFilter filter)
{
    if (filter == m_mediaFilter)
        return;
    m_mediaFilter = filter;
    emit filtersChanged();
}

QString LocalPhotosManager::folder() const
{
    return m_defaults.stringValue(QString::fromLatin1(kFolderKey));
}

QString LocalPhotosManager::defaultFolder()
{
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    return pictures.isEmpty() ? QDir::homePath() : pictures;
}

void LocalPhotosManager::grantAccess(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // Stored as an absolute path, so the consent does not depend on the working directory of a
    // later run.
    m_defaults.setValue(QString::fromLatin1(kFolderKey), QFileInfo(folder).absoluteFilePath());
    m_catalogue.reset(); // another folder: nothing of the old one carries over
    ensureAuthorization();
}

LocalPhotosManager::Authorization LocalPhotosManager::currentStatus() const
{
    const QString chosen = folder();
    if (chosen.isEmpty())
        return Authorization::notDetermined;
    const QFileInfo info(chosen);
    if (!info.exists() || !info.isDir())
        return Authorization::restricted;
    // A directory needs the execute permission as well as read: without it the names may be listed
    // but the files below cannot be opened.
    if (!info.isReadable() || !info.isExecutable())
        return Authorization::denied;
    return Authorization::authorized;
}

void LocalPhotosManager::setAuthorization(Authorization value)
{
    if (value == m_authorization)
        return;
    m_authorization = value;
    emit authorizationChanged();
}

void LocalPhotosManager::setLoading(bool loading)
{
    if (loading == m_isLoading)
        return;
    m_isLoading = loading;
    emit isLoadingChanged();
}

void LocalPhotosManager::ensureAuthorization()
{
    // Must precede refresh(), which checks the stored state rather than the disk.
    setAuthorization(currentStatus());
    if (m_authorization == Authorization::authorized || m_authorization == Authorization::limited)
        refresh();
}

void LocalPhotosManager::refresh()
{
    if (m_authorization != Authorization::authorized && m_authorization != Authorization::limited)
        return;
    // Identifies this refresh. If number 4 is still scanning when number 5 starts, the result of 4
    // no longer matches m_refreshGeneration and is dropped.
    const qint64 generation = ++m_refreshGeneration;
    setLoading(true);
    // Only the newest refresh publishes; an older scan still running stops early.
    m_scanStop.request_stop();
    // A stop source cannot be rearmed once stopped, so each scan gets a fresh one; reusing the old
    // one would stop the new scan too.
    m_scanStop = std::stop_source();
    PhotoLibraryScan::Query query;
    query.start = m_startDate;
    if (m_endDate)
        query.end = PhotoLibraryScan::endOfDay(*m_endDate);
    query.kinds = m_mediaFilter == MediaFilter::photos ? PhotoLibraryScan::Kinds::photos
        : m_mediaFilter == MediaFilter::videos         ? PhotoLibraryScan::Kinds::videos
                                                       : PhotoLibraryScan::Kinds::all;
    // Runs refreshTask() at once up to its co_await; the scope then owns the suspended frame.
    m_scope.spawn(refreshTask(generation, folder(), query, m_scanStop.get_token()));
}

// The parameters are taken by value because the coroutine outlives the locals of refresh() once it
// suspends.
Co::Task<> LocalPhotosManager::refreshTask(
    qint64 generation, QString root, PhotoLibraryScan::Query query, std::stop_token stop)
{
    // Captures copies only, since it runs on the pool thread and must not read members. The
    // catalogue is shared and const, so replacing m_catalogue meanwhile leaves the scan's copy
    // intact; it is null on the first scan and after grantAccess().
    auto job
        = [root, previous = m_catalogue, query, stop] { return PhotoLibraryScan::scan(root, previous, query, stop); };
    PhotoLibraryScan::Result result = co_await Co::runOn(*m_scanJobs, this, job);
    // Leaves the loading flag set, because the newer refresh is still running and clears it when
    // it publishes.
    if (generation != m_refreshGeneration || result.stopped)
        co_return; // a newer refresh owns the list now
    // Becomes the starting point handed to the next scan.
    m_catalogue = result.catalogue;
    std::printf("[LocalPhotos] refresh gen=%lld filter=%s \u2014 %zu item(s)\n", static_cast<long long>(generation),
        qPrintable(toRaw(query.kinds == PhotoLibraryScan::Kinds::photos ? MediaFilter::photos
                : query.kinds == PhotoLibraryScan::Kinds::videos        ? MediaFilter::videos
                                                                        : MediaFilter::all)),
        result.items.size());
    std::fflush(stdout);
    // Moved only after the log line above has read the item count.
    m_items = std::move(result.items);
    emit itemsChanged();
    setLoading(false);
}

std::optional<QImage> LocalPhotosManager::thumbnail(const QString& id) const
{
    return m_thumbnails->thumbnail(id);
}

void LocalPhotosManager::requestThumbnailIfNeeded(const PhotoItem& item)
{
    m_thumbnails->request(item.id);
}

// Combines the file's present name and size with the values stored in the item. If the file has
// vanished, name and size stay empty but the stored dimensions and dates are still returned; only
// an empty id gives nothing.
std::optional<LocalPhotosManager::PhotoInfo> LocalPhotosManager::info(const PhotoItem& item) const
{
    if (item.id.isEmpty())
        return std::nullopt;
    PhotoInfo info;
    const QFileInfo file(item.id);
    if (file.exists()) {
        info.filename = file.fileName();
        info.fileSize = file.size();
    }
    info.width = item.pixelWidth;
    info.height = item.pixelHeight;
    info.creationDate = item.creationDate;
    info.mediaType = item.mediaType;
    info.duration = item.duration;
    return info;
}

std::optional<UnifiedPhotoInfo> LocalPhotosManager::unifiedInfo(const PhotoItem& item) const
{
    const auto photo = info(item);
    if (!photo)
        return std::nullopt;
    UnifiedPhotoInfo unified;
    // Reached when the file no longer exists, as info() then leaves the name unset.
    unified.title = photo->filename.value_or(QStringLiteral("Untitled"));
    // Zero means unknown, so one missing side, as in 4000 x 0, omits the dimensions altogether.
    if (photo->width > 0 && photo->height > 0)
        unified.dimensions = QSize(int(photo->width), int(photo->height));
    unified.fileSize = photo->fileSize;
    // Everything that is not a video is labelled a photo, including an unknown kind.
    unified.fileType = photo->mediaType == LocalMediaType::video ? QStringLiteral("Video") : QStringLiteral("Photo");
    unified.capturedDate = photo->creationDate;
    // Stills carry a duration of 0 and so get no duration.
    if (photo->duration > 0)
        unified.duration = photo->duration;
    unified.extraRows = {{QStringLiteral("Favorite"), photo->isFavorite ? QStringLiteral("Yes") : QStringLiteral("No")},
        {QStringLiteral("Identifier"), item.id}};
    return unified;
}

int LocalPhotosManager::jobsInFlight() const
{
    return m_scanJobs->inFlight() + m_thumbnailJobs->inFlight();
}
