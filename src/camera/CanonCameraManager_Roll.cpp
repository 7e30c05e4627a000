// The camera roll: the card's files from the camera device's catalogue.
#include "camera/CanonCameraManager.h"

#include "foundation/FileSystem.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PlatformImage.h"
#include "foundation/StandardOutput.h"
#include "platform/CameraFileName.h"
#include "ptp/PTPResponse.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPromise>
#include <QStorageInfo>

namespace {

// A burst of downloads asks the card once, this long after the first.
constexpr auto kCameraRollRefreshDelay = std::chrono::seconds(2);

QString quotedNames(const std::vector<CameraFile>& files)
{
    QStringList quoted;
    for (const CameraFile& file : files)
        quoted.append(QLatin1Char('"') + (file.name.isEmpty() ? QStringLiteral("?") : file.name) + QLatin1Char('"'));
    return QLatin1Char('[') + quoted.join(QStringLiteral(", ")) + QLatin1Char(']');
}

/// A copy of this card file is in `folder` already: same safe name, same size.
bool alreadyCopied(const CameraItem& item, const std::shared_ptr<CameraDevice>& camera, const QString& folder)
{
    if (!camera || !item.underlyingFile)
        return false;
    for (const CameraFile& file : camera->mediaFiles()) {
        if (file.storageId != item.underlyingFile->storageId || file.handle != item.underlyingFile->handle)
            continue;
        if (!file.fileSizeKnown)
            return false;
        // The copy has the card's name, or "stem-N.ext" when another file had that name first.
        const QFileInfo name(CameraFileName::safeBaseName(item.name));
        const QString suffix = name.suffix().isEmpty() ? QString() : QLatin1Char('.') + name.suffix();
        for (int n = 0;; ++n) {
            const QFileInfo copy(folder + QLatin1Char('/')
                + (n == 0 ? name.fileName()
                          : name.completeBaseName() + QLatin1Char('-') + QString::number(n) + suffix));
            if (!copy.exists() && !copy.isSymLink())
                return false;
            if (copy.isFile() && !copy.isSymLink() && quint64(copy.size()) == file.fileSize)
                return true;
        }
    }
    return false;
}

/// The body says the file (or the card it was on) is no longer there.
bool fileIsGone(const CameraDeviceError& error)
{
    using namespace PTPResponse;
    return error.kind == CameraDeviceError::Kind::refused
        && (error.responseCode == invalidObjectHandle || error.responseCode == invalidStorageID
            || error.responseCode == storeNotAvailable);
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
    m_roll.update(m_connectedCamera->mediaFiles(), [this](const CameraItem& item) { emit newImagePublisher(item); });
    emit itemsChanged();
}

void CanonCameraManager::refreshCameraRoll()
{
    if (!m_connectedCamera || !m_connection.controller())
        return;
    // Refreshes asked for while one runs are folded into one more pass.
    if (!m_roll.startRefresh())
        return;
    spawn(catalogueRefreshTask(m_connectedCamera, m_connection.generation()));
}

void CanonCameraManager::scheduleCameraRollRefresh()
{
    if (!m_connectedCamera || !m_roll.arm())
        return;
    spawn(delayedCameraRollRefresh(m_connection.generation()));
}

Co::Task<> CanonCameraManager::delayedCameraRollRefresh(std::uint64_t generation)
{
    co_await m_executor.pause(kCameraRollRefreshDelay);
    m_roll.disarm();
    if (m_connection.isCurrent(generation))
        refreshCameraRoll();
}

Co::Task<> CanonCameraManager::catalogueRefreshTask(std::shared_ptr<CameraDevice> camera, std::uint64_t generation)
{
    // However the task ends (its passes done, its session gone, dropped with the manager's scope).
    struct Finished {
        CanonCameraRoll& roll;
        ~Finished() { roll.endRefresh(); }
    } finished{m_roll};
    auto current = [&] { return m_connection.isCurrent(generation); };
    do {
        // The device reads the card on its own worker; its requests take turns with tethering on the one link.
        auto request = camera->requestCatalogue();
        const auto listed = co_await m_executor.fromCamera(request);
        if (!current())
            co_return;
        if (!listed || !*listed) {
            const QString reason = listed ? listed->error().localizedDescription() : QStringLiteral("cancelled");
            Log::shared().error("ic", QStringLiteral("camera roll: cannot read the card: ") + reason);
            co_return;
        }
        refreshItems();

        // Thumbnails last, a few at a time; each batch shows as it arrives. The device's own
        // list changes while each is awaited (files added, a card taken out): the loop keeps
        // its own copy, and a file gone from the card since is not asked for. The body's word
        // that a file is gone may come before its event does (a card taken out tells of itself
        // only on the next event): the card is read again before any other file is asked for.
        int inBatch = 0;
        const std::vector<CameraFile> files = camera->mediaFiles();
        for (const CameraFile& file : files) {
            const QString id = file.id();
            if (!file.hasThumbnail || m_roll.hasThumbnail(id))
                continue;
            if (!camera->mediaFile(CameraFileRef{file.storageId, file.handle}))
                continue;
            auto thumbnailRequest = camera->requestThumbnail(file);
            const auto thumbnail = co_await m_executor.fromCamera(thumbnailRequest);
            if (!current())
                co_return;
            const bool read = thumbnail && *thumbnail;
            m_roll.setThumbnail(id, read ? **thumbnail : QImage());
            const QString name = file.name.isEmpty() ? QStringLiteral("?") : file.name;
            if (m_roll.firstReportOf(name)) {
                StandardOutput::printLine(QStringLiteral("[IC] didReceiveThumbnail for ") + name
                    + QStringLiteral(" error=")
                    + (read             ? QStringLiteral("none")
                            : thumbnail ? thumbnail->error().localizedDescription()
                                        : QStringLiteral("cancelled")));
            }
            if (!read && thumbnail && fileIsGone(thumbnail->error())) {
                m_roll.askAgain();
                break;
            }
            if (++inBatch == kThumbnailBatch) {
                inBatch = 0;
                refreshItems();
            }
        }
        refreshItems();
    } while (m_roll.takeAgain() && current());
}

void CanonCameraManager::camerasItemsAdded(const std::vector<CameraFile>& files)
{
    StandardOutput::printLine(QStringLiteral("[IC] cameraDevice didAdd ") + QString::number(files.size())
        + QStringLiteral(" item(s): ") + quotedNames(files) + QStringLiteral(" \u2014 IC tethered transfer!"));
    refreshItems();
}

void CanonCameraManager::camerasItemsRemoved(const std::vector<CameraFile>& files)
{
    StandardOutput::printLine(
        QStringLiteral("[IC] cameraDevice didRemove ") + QString::number(files.size()) + QStringLiteral(" item(s)"));
    refreshItems();
}

QFuture<std::expected<QString, QString>> CanonCameraManager::download(const CameraItem& item)
{
    // A task dropped unfinished (the manager went away) cancels the future.
    return Co::spawnAsFuture(m_scope, downloadItemTask(item));
}

Co::Task<std::expected<QString, QString>> CanonCameraManager::downloadItemTask(CameraItem item)
{
    const std::shared_ptr<CameraDevice> camera = m_connectedCamera;
    const std::optional<CameraFile> file
        = camera && item.underlyingFile ? camera->mediaFile(*item.underlyingFile) : std::nullopt;
    if (!file)
        co_return std::unexpected(message(CameraError::fileUnavailable));
    const QString folder = cameraRollDownloadDirectory();
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder))
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The device reduces the card's name to a safe base name; a file already there is never replaced.
    auto request = camera->requestDownload(*file, folder, item.name, false);
    const auto saved = co_await m_executor.fromCamera(request);
    if (!saved)
        co_return std::unexpected(message(CameraError::unknownDownloadResult));
    if (!*saved)
        co_return std::unexpected(saved->error().localizedDescription());
    if (saved->value().isEmpty())
        co_return std::unexpected(message(CameraError::unknownDownloadResult));
    co_return folder + QLatin1Char('/') + saved->value();
}

void CanonCameraManager::downloadAllItems()
{
    spawn(downloadAllItemsTask());
}

void CanonCameraManager::downloadAllItems(QObject* context, std::function<void()> done)
{
    spawnThen(downloadAllItemsTask(), context, std::move(done));
}

Co::Task<> CanonCameraManager::downloadAllItemsTask()
{
    const std::vector<CameraItem> items = m_roll.items();
    Log& log = Log::shared();
    log.info(
        "ic", QStringLiteral("downloadAllItems \u2014 ") + QString::number(items.size()) + QStringLiteral(" item(s)"));
    // Checked first: a full card must not fill the disk half-way and then fail file by file.
    qint64 needed = 0;
    if (m_connectedCamera) {
        // A size the camera cannot give is 4 GiB or more.
        for (const CameraFile& file : m_connectedCamera->mediaFiles())
            needed += file.fileSizeKnown ? qint64(file.fileSize) : qint64(0xFFFFFFFF);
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
    int copied = 0;
    int present = 0;
    int failed = 0;
    for (const CameraItem& item : items) {
        if (alreadyCopied(item, m_connectedCamera, folder)) {
            ++present; // as the confirmation promises: existing files are not downloaded again
            continue;
        }
        const auto result = co_await downloadItemTask(item);
        if (result) {
            ++copied;
        } else {
            ++failed;
            log.error("ic", QStringLiteral("download failed for ") + item.name + QStringLiteral(": ") + result.error());
            setLastErrorMessage(result.error());
        }
    }
    log.info("ic",
        QStringLiteral("downloadAllItems: %1 copied, %2 already there, %3 failed")
            .arg(copied)
            .arg(present)
            .arg(failed));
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
        // A movie is never read whole into memory for a picture it does not hold.
        if (file.size() > PlatformImage::kMaxDecodedBytes || !file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return PlatformImage::from(file.readAll());
    };
    const auto image = co_await m_executor.inBackground(decode);
    if (image) {
        m_lastCapturedImage = *image;
        emit capturedPhotosChanged();
    }
}

UnifiedPhotoInfo CanonCameraManager::unifiedInfo(const CameraItem& item) const
{
    UnifiedPhotoInfo info;
    info.title = item.name;
    if (m_connectedCamera && item.underlyingFile) {
        for (const CameraFile& file : m_connectedCamera->mediaFiles()) {
            if (file.storageId != item.underlyingFile->storageId || file.handle != item.underlyingFile->handle)
                continue;
            if (!file.name.isEmpty())
                info.subtitle = file.name;
            if (file.width > 0 && file.height > 0)
                info.dimensions = QSize(int(file.width), int(file.height));
            if (file.fileSize >= 1)
                info.fileSize = qint64(file.fileSize);
        }
    }
    const qsizetype dot = item.name.lastIndexOf(QLatin1Char('.'));
    const QString type = dot < 0 ? QString() : item.name.mid(dot + 1).toUpper();
    if (!type.isEmpty())
        info.fileType = type;
    info.capturedDate = item.createdAt;
    return info;
}
