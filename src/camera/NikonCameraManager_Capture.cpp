// Shutter, event polling, downloads and the scratch folder of the Nikon manager.
#include "camera/NikonCameraManager.h"

#include "camera/TetheredDownload.h"
#include "foundation/Log.h"
#include "ptp/NikonPTP.h"
#include "ptp/PTPResponse.h"

#include <QDir>
#include <QFileInfo>

namespace {

QString handleText(std::uint32_t handle)
{
    return QStringLiteral("0x") + QString::number(handle, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

} // namespace

// Shutter.

void NikonCameraManager::takePicture()
{
    spawn(takePictureTask());
}

void NikonCameraManager::captureAndDownload()
{
    takePicture();
}

Co::Task<> NikonCameraManager::takePictureTask()
{
    const auto controller = m_controller;
    if (!controller)
        co_return;
    const std::stop_token stop = co_await Co::stopToken();
    const auto release = [controller, stop] { return controller->captureToSDRAM(stop); };
    const auto released = co_await onDevice(release);
    if (!released) {
        const QString description = released.error().message();
        Log::shared().error("nikon.capture", QStringLiteral("captureToSDRAM failed: ") + description);
        setLastErrorMessage(description);
    }
}

// Polling.

void NikonCameraManager::startEventPolling()
{
    if (m_eventPollingTask)
        m_eventPollingTask->request_stop();
    m_eventPollingTask.emplace();
    spawn(pollLoop(m_generation), m_eventPollingTask->get_token());
}

Co::Task<> NikonCameraManager::pollLoop(std::uint64_t generation)
{
    const std::stop_token stop = co_await Co::stopToken();
    while (!stop.stop_requested() && generation == m_generation) {
        co_await pollOnce();
        if (stop.stop_requested())
            break;
        // A pause cut short by the stop request ends the loop at the check above.
        co_await Co::sleepFor(*m_scheduler, this, kPollInterval);
    }
}

Co::Task<> NikonCameraManager::pollOnce()
{
    const auto controller = m_controller;
    if (!controller)
        co_return;
    const auto fetch = [controller] { return controller->getEvents(); };
    const auto events = co_await onDevice(fetch);
    if (controller != m_controller)
        co_return;
    if (!events) {
        Log::shared().error("nikon.poll", QStringLiteral("getEvents failed: ") + events.error().message());
        co_return;
    }
    for (const NikonEvent& event : *events) {
        // Only pictures kept in the body's memory come in here; 0xC102 and 0xC104 name the same ones again.
        if (event.code != NikonPTP::toRaw(NikonEventCode::objectAddedInSDRAM) || !event.objectHandle())
            continue;
        co_await handleNewObject(*event.objectHandle());
        if (controller != m_controller)
            co_return;
    }
    // A picture whose download failed is still in the body and announced no more: it is asked for again.
    for (const std::uint32_t handle : m_retryHandles.keys()) {
        co_await handleNewObject(handle);
        if (controller != m_controller)
            co_return;
    }
}

Co::Task<> NikonCameraManager::handleNewObject(std::uint32_t handle)
{
    if (m_pendingDownloadHandles.contains(handle))
        co_return;
    const auto controller = m_controller;
    if (!controller)
        co_return;
    m_pendingDownloadHandles.insert(handle);
    setIsDownloading(true);
    const std::uint64_t generation = m_generation;
    struct Closing {
        NikonCameraManager* manager;
        std::uint32_t handle;
        ~Closing()
        {
            manager->m_pendingDownloadHandles.remove(handle);
            manager->setIsDownloading(!manager->m_pendingDownloadHandles.isEmpty());
        }
    } closing{this, handle};

    const auto transfer = [controller, handle] { return controller->downloadObject(handle); };
    const auto bytes = co_await onDevice(transfer);
    if (!bytes) {
        // A picture the body no longer holds cannot be fetched by any retry.
        if (bytes.error().responseCode() == PTPResponse::invalidObjectHandle) {
            m_retryHandles.remove(handle);
            Log::shared().error("nikon.download",
                QStringLiteral("handle ") + handleText(handle) + QStringLiteral(" failed: ") + bytes.error().message());
            co_return;
        }
        if (generation == m_generation)
            downloadFailed(handle, bytes.error().message());
        co_return;
    }

    // The name is the handle's, made unique, with the extension of the content: bodies reuse
    // handles, and a NEF is no JPEG.
    const auto store = [folder = m_scratch.path(), handle, data = *bytes] {
        return TetheredDownload::store(folder, QStringLiteral("nikon-") + handleText(handle).mid(2), data);
    };
    const TetheredDownload::Stored stored = co_await inBackground(store);
    if (!stored.file) {
        if (generation == m_generation)
            downloadFailed(handle, stored.file.error());
        co_return;
    }
    m_savedPhotoURLs.prepend(*stored.file);
    ++m_savedPhotoCount;
    emit capturedPhotosChanged();
    Log::shared().info("nikon.download",
        QStringLiteral("saved ") + QFileInfo(*stored.file).fileName() + QStringLiteral(" (")
            + QString::number(bytes->size()) + QStringLiteral(" bytes)"));
    m_retryHandles.remove(handle);
    if (m_heldHandles.removeAll(handle) > 0)
        emit failuresChanged();
    // Freed in the body only now that the file is on disk.
    const auto clear = [controller, handle] { controller->clearSDRAM(handle); };
    co_await onDevice(clear);
}

void NikonCameraManager::downloadFailed(std::uint32_t handle, const QString& description)
{
    Log::shared().error(
        "nikon.download", QStringLiteral("handle ") + handleText(handle) + QStringLiteral(" failed: ") + description);
    const int attempts = m_retryHandles.value(handle) + 1;
    m_lastPhotoFailure = description;
    if (attempts >= kMaxDownloadAttempts) {
        m_retryHandles.remove(handle);
        if (!m_heldHandles.contains(handle))
            m_heldHandles.append(handle);
        Log::shared().error("nikon.download",
            QStringLiteral("holding ") + handleText(handle) + QStringLiteral(" after ") + QString::number(attempts)
                + QStringLiteral(" failed attempts \u2014 the photo stays in the camera"));
    } else {
        m_retryHandles.insert(handle, attempts);
    }
    emit failuresChanged();
}

void NikonCameraManager::retryFailedPhotos()
{
    for (const std::uint32_t handle : std::exchange(m_heldHandles, {}))
        m_retryHandles.insert(handle, 0);
    emit failuresChanged();
}

// Scratch folder.

QStringList NikonCameraManager::ptpScratchOrphanURLs() const
{
    return m_scratch.list();
}

void NikonCameraManager::refreshScratchFolder()
{
    m_savedPhotoURLs = m_scratch.listNewestFirst();
    m_savedPhotoCount = int(m_savedPhotoURLs.size());
    emit capturedPhotosChanged();
}

void NikonCameraManager::removeScratchFile(const QString& path)
{
    // Only a file of the scratch folder itself: a path from elsewhere is no scratch file.
    const QFileInfo file(path);
    if (file.absoluteDir() == QDir(m_scratch.path()) && ScratchFolder::isOwnedName(file.fileName()))
        ScratchFolder::remove(file.absoluteFilePath());
    // The list follows in memory: reading the folder again grows with it.
    if (!m_savedPhotoURLs.removeOne(path) && !m_savedPhotoURLs.removeOne(file.absoluteFilePath()))
        return;
    m_savedPhotoCount = int(m_savedPhotoURLs.size());
    emit capturedPhotosChanged();
}

void NikonCameraManager::clearScratchFolder()
{
    for (const QString& file : m_scratch.list())
        ScratchFolder::remove(file);
    refreshScratchFolder();
}

// Memory-card files.

QFuture<std::expected<QString, QString>> NikonCameraManager::download(const CameraItem& item)
{
    return Co::spawnAsFuture(m_scope, downloadItemTask(item));
}

Co::Task<std::expected<QString, QString>> NikonCameraManager::downloadItemTask(CameraItem item)
{
    const std::shared_ptr<CameraDevice> camera = m_connectedCamera;
    const std::optional<CameraFile> file
        = camera && item.underlyingFile ? camera->mediaFile(*item.underlyingFile) : std::nullopt;
    if (!file)
        co_return std::unexpected(QStringLiteral("Item has no underlying camera file"));
    // The device reduces the camera's name to one safe component; a file already there keeps its name.
    auto request = camera->requestDownload(*file, m_scratch.path(), item.name, false);
    const auto saved = co_await fromCamera(request);
    if (!saved || (*saved && saved->value().isEmpty()))
        co_return std::unexpected(QStringLiteral("Download completed with no filename"));
    if (!*saved)
        co_return std::unexpected(saved->error().localizedDescription());
    co_return m_scratch.path() + QLatin1Char('/') + saved->value();
}
