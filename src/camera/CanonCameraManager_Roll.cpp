// The camera roll: the card's files read through the camera's PTP session.
#include "camera/CanonCameraManager.h"

#include "camera/CameraCatalogue.h"
#include "camera/SafeFileName.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/StandardOutput.h"
#include "ptp/PtpFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStorageInfo>

namespace {

using DownloadResult = std::expected<QString, QString>;

QString itemId(const CameraFileRef& ref)
{
    return ptpHex8(ref.storageId) + QLatin1Char('-') + ptpHex8(ref.handle);
}

QString quotedNames(const QStringList& names)
{
    QStringList quoted;
    for (const QString& name : names)
        quoted.append(QLatin1Char('"') + name + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

std::vector<std::uint32_t> firstBatch(const std::vector<std::uint32_t>& handles)
{
    const auto n = std::min<std::size_t>(handles.size(), CanonCameraManager::kCatalogueBatch);
    return {handles.begin(), handles.begin() + qsizetype(n)};
}

} // namespace

QString CanonCameraManager::cameraRollDownloadDirectory()
{
    return Paths::cachesDirectory() + QStringLiteral("/CameraRoll");
}

void CanonCameraManager::clearCameraRollDownloads()
{
    (void)FileSystem::safeDelete(cameraRollDownloadDirectory());
}

void CanonCameraManager::refreshItems()
{
    if (!m_connectedCamera)
        return;
    std::vector<CameraItem> items;
    for (const CameraFileRef& ref : m_catalogue->listing()) {
        const CameraCatalogue::Entry* entry = m_catalogue->entry(ref.handle);
        if (!entry || !entry->info || !CameraCatalogue::isFile(*entry->info))
            continue;
        const QString id = itemId(ref);
        const bool isNew = !m_knownItemIDs.contains(id);
        const QString name = entry->info->filename.isEmpty() ? QStringLiteral("Untitled") : entry->info->filename;
        CameraItem item{id, name, CameraCatalogue::parseDate(entry->info->captureDate), isNew, entry->thumbnail, ref};
        if (isNew) {
            m_knownItemIDs.insert(id);
            emit newImagePublisher(item);
        }
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), [](const CameraItem& a, const CameraItem& b) {
        if (a.createdAt.has_value() != b.createdAt.has_value())
            return a.createdAt.has_value();
        return a.createdAt && *a.createdAt > *b.createdAt;
    });
    m_items = std::move(items);
    emit itemsChanged();
}

void CanonCameraManager::refreshCameraRoll()
{
    if (!m_controller)
        return;
    // Refreshes asked for while one runs are folded into one more pass.
    if (m_catalogueRefreshRunning) {
        m_catalogueRefreshAgain = true;
        return;
    }
    m_catalogueRefreshRunning = true;
    spawn(catalogueRefreshTask(m_sessionGeneration));
}

Co::Task<> CanonCameraManager::catalogueRefreshTask(std::uint64_t generation)
{
    constexpr auto kLow = JobQueue::Priority::low;
    struct Finished {
        bool& running;
        ~Finished() { running = false; }
    } finished{m_catalogueRefreshRunning};
    auto current = [&] { return generation == m_sessionGeneration && m_controller; };
    do {
        m_catalogueRefreshAgain = false;
        const std::shared_ptr<PTPSession> session = m_controller->session();
        const auto job = [session] { return CameraCatalogue::listObjects(*session); };
        const auto listing = co_await onDevice(job, kLow);
        if (!current())
            break;
        if (!listing) {
            Log::shared().error("ic", QStringLiteral("camera roll: cannot list the card: ") + listing.error().message());
            break;
        }
        QSet<std::uint32_t> before;
        for (const CameraFileRef& ref : m_catalogue->listing())
            before.insert(ref.handle);
        const bool first = m_catalogue->listing().empty();
        m_catalogue->setListing(*listing);
        const qsizetype removed = std::count_if(before.cbegin(), before.cend(), [&](std::uint32_t h) { return !m_catalogue->entry(h); });

        // Object information a few at a time, so a full card never holds up tethering.
        QList<std::uint32_t> added;
        while (true) {
            const auto batch = firstBatch(m_catalogue->missingInfo());
            if (batch.empty())
                break;
            const auto job = [session, batch] { return CameraCatalogue::readInfos(*session, batch); };
            const auto infos = co_await onDevice(job, kLow);
            if (!current())
                co_return;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (CameraCatalogue::Entry* entry = m_catalogue->entry(batch[i])) {
                    entry->info = infos[i];
                    entry->infoRead = true;
                    if (!first && infos[i] && CameraCatalogue::isFile(*infos[i]))
                        added.append(batch[i]);
                }
            }
        }
        if (!added.isEmpty()) {
            QStringList names;
            for (const std::uint32_t handle : added)
                names.append(m_catalogue->entry(handle)->info->filename.isEmpty() ? QStringLiteral("?") : m_catalogue->entry(handle)->info->filename);
            StandardOutput::printLine(QStringLiteral("[IC] cameraDevice didAdd ") + QString::number(added.size())
                + QStringLiteral(" item(s): ") + quotedNames(names) + QStringLiteral(" \u2014 IC tethered transfer!"));
        }
        if (removed > 0 && !first)
            StandardOutput::printLine(QStringLiteral("[IC] cameraDevice didRemove ") + QString::number(removed) + QStringLiteral(" item(s)"));
        refreshItems();

        // Thumbnails last; each batch shows as it arrives.
        while (true) {
            const auto batch = firstBatch(m_catalogue->missingThumbnails());
            if (batch.empty())
                break;
            const auto job = [session, batch] { return CameraCatalogue::readThumbnails(*session, batch); };
            const auto thumbnails = co_await onDevice(job, kLow);
            if (!current())
                co_return;
            for (std::size_t i = 0; i < batch.size(); ++i) {
                if (CameraCatalogue::Entry* entry = m_catalogue->entry(batch[i])) {
                    entry->thumbnail = thumbnails[i];
                    entry->thumbnailRead = true;
                    const QString name = entry->info && !entry->info->filename.isEmpty() ? entry->info->filename : QStringLiteral("?");
                    if (!m_receivedThumbnailIDs.contains(name)) {
                        m_receivedThumbnailIDs.insert(name);
                        StandardOutput::printLine(QStringLiteral("[IC] didReceiveThumbnail for ") + name + QStringLiteral(" error=")
                            + (thumbnails[i].isNull() ? QStringLiteral("no thumbnail") : QStringLiteral("none")));
                    }
                }
            }
            refreshItems();
        }
    } while (m_catalogueRefreshAgain && current());
}

QFuture<std::expected<QString, QString>> CanonCameraManager::download(const CameraItem& item)
{
    auto promise = std::make_shared<QPromise<DownloadResult>>();
    promise->start();
    QFuture<DownloadResult> future = promise->future();
    // A promise dropped unfinished (the manager went away) cancels its future.
    spawn([](CanonCameraManager* self, CameraItem item, std::shared_ptr<QPromise<DownloadResult>> promise) -> Co::Task<> {
        auto result = co_await self->downloadItemTask(std::move(item));
        promise->addResult(std::move(result));
        promise->finish();
    }(this, item, promise));
    return future;
}

Co::Task<std::expected<QString, QString>> CanonCameraManager::downloadItemTask(CameraItem item)
{
    const auto controller = m_controller;
    if (!item.underlyingFile || !controller || !m_catalogue->entry(item.underlyingFile->handle))
        co_return std::unexpected(message(CameraError::fileUnavailable));
    const std::uint32_t handle = item.underlyingFile->handle;
    const std::shared_ptr<PTPSession> session = controller->session();
    const auto job = [session, handle] { return CameraCatalogue::readObject(*session, handle); };
    auto bytes = co_await onDevice(job, JobQueue::Priority::low);
    if (!bytes)
        co_return std::unexpected(bytes.error().message());
    // The card's file name is outside input: only its base name reaches the path.
    const QString name = SafeFileName::baseName(item.name);
    const auto save = [folder = cameraRollDownloadDirectory(), name, data = std::move(*bytes)]() -> DownloadResult {
        if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
            QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString path = folder + QLatin1Char('/') + name;
        // A second download of the same name replaces the first.
        if (auto written = AtomicFile::write(path, data); !written)
            return std::unexpected(written.error());
        return path;
    };
    co_return co_await inBackground(save);
}

void CanonCameraManager::downloadAllItems()
{
    spawn(downloadAllItemsTask());
}

Co::Task<> CanonCameraManager::downloadAllItemsTask()
{
    const std::vector<CameraItem> items = m_items;
    Log& log = Log::shared();
    log.info("ic", QStringLiteral("downloadAllItems \u2014 ") + QString::number(items.size()) + QStringLiteral(" item(s)"));
    // Checked first: a full card must not fill the disk half-way and then fail file by file.
    qint64 needed = 0;
    for (const CameraItem& item : items) {
        if (const CameraCatalogue::Entry* entry = item.underlyingFile ? m_catalogue->entry(item.underlyingFile->handle) : nullptr; entry && entry->info)
            needed += entry->info->compressedSize;
    }
    const QString folder = cameraRollDownloadDirectory();
    QDir().mkpath(folder);
    const qint64 available = QStorageInfo(folder).bytesAvailable();
    if (available >= 0 && needed > available) {
        const QString text = QStringLiteral("Not enough free space in %1 for %2 item(s)").arg(folder).arg(items.size());
        log.error("ic", text);
        setLastErrorMessage(text);
        co_return;
    }
    for (const CameraItem& item : items) {
        const auto result = co_await downloadItemTask(item);
        if (!result) {
            log.error("ic", QStringLiteral("download failed for ") + item.name + QStringLiteral(": ") + result.error());
            setLastErrorMessage(result.error());
        }
    }
    log.info("ic", QStringLiteral("downloadAllItems \u2014 done"));
}

void CanonCameraManager::autoDownload(const CameraItem& item)
{
    spawn(autoDownloadTask(item));
}

Co::Task<> CanonCameraManager::autoDownloadTask(CameraItem item)
{
    const auto result = co_await downloadItemTask(std::move(item));
    if (!result) {
        setLastErrorMessage(result.error());
        co_return;
    }
    const auto decode = [path = *result]() -> std::optional<QImage> {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return PlatformImage::from(file.readAll());
    };
    const auto image = co_await inBackground(decode);
    if (image) {
        m_lastCapturedImage = *image;
        emit capturedPhotosChanged();
    }
}

UnifiedPhotoInfo CanonCameraManager::unifiedInfo(const CameraItem& item) const
{
    UnifiedPhotoInfo info;
    info.title = item.name;
    const CameraCatalogue::Entry* entry = item.underlyingFile ? m_catalogue->entry(item.underlyingFile->handle) : nullptr;
    if (entry && entry->info) {
        const PTPObjectInfo& object = *entry->info;
        if (!object.filename.isEmpty())
            info.subtitle = object.filename;
        if (object.imagePixWidth > 0 && object.imagePixHeight > 0)
            info.dimensions = QSize(int(object.imagePixWidth), int(object.imagePixHeight));
        if (object.compressedSize >= 1)
            info.fileSize = object.compressedSize;
    }
    const qsizetype dot = item.name.lastIndexOf(QLatin1Char('.'));
    const QString type = dot < 0 ? QString() : item.name.mid(dot + 1).toUpper();
    if (!type.isEmpty())
        info.fileType = type;
    info.capturedDate = item.createdAt;
    return info;
}
