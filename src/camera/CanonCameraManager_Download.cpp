// Object download into the scratch folder, acknowledgement and the rule for failed handles.
#include "camera/CanonCameraManager.h"

#include "camera/TetheredDownload.h"
#include "foundation/Log.h"
#include "ptp/PTPFormat.h"

Co::Task<CanonCameraManager::DownloadOutcome> CanonCameraManager::downloadViaPTP(std::uint32_t handle)
{
    const auto controller = m_controller;
    if (!controller)
        co_return DownloadOutcome::noCamera;
    Log& log = Log::shared();
    const QString handleText = ptpHandleText(handle);
    if (m_downloadedHandles.contains(handle) || m_completedHandles.contains(handle)) {
        log.debug("ptp.download", QStringLiteral("handle ") + handleText + QStringLiteral(" already downloaded \u2014 skipping"));
        co_return DownloadOutcome::skipped;
    }
    // Claimed before the first suspension: a second path asking for it meanwhile is skipped.
    m_downloadedHandles.insert(handle);

    const auto transfer = [controller, handle] {
        const auto start = std::chrono::steady_clock::now();
        auto result = controller->downloadObject(handle);
        return std::pair(std::move(result), std::chrono::nanoseconds(std::chrono::steady_clock::now() - start));
    };
    auto [bytes, transferTime] = co_await onDevice(transfer);
    if (!bytes) {
        const QString description = bytes.error().message();
        log.error("ptp.download", QStringLiteral("PTP download FAILED for handle=") + handleText + QStringLiteral(": ") + description);
        m_failedTransferHandles.insert(handle);
        ++m_failedDownloadCount;
        emit failuresChanged();
        setLastErrorMessage(QStringLiteral("Download failed: ") + description);
        co_return DownloadOutcome::failed;
    }
    const qsizetype size = bytes->size();
    log.debug("ptp.download", QStringLiteral("PTP download complete: ") + QString::number(size) + QStringLiteral(" bytes for handle=") + handleText);

    // Decoding and the disk write run off the GUI thread, side by side.
    const auto store = [folder = m_scratch.path(), handle, data = std::move(*bytes)] { return TetheredDownload::store(folder, handle, data); };
    const TetheredDownload::Stored stored = co_await inBackground(store);
    m_lastTimings = TransferTimings{transferTime, stored.writeTime, stored.decodeTime};

    // From here to the end nothing suspends: an observer of the photo count
    // finds the file on disk, first in the list, with its image.
    bool changed = false;
    if (stored.image) {
        m_lastCapturedImage = *stored.image;
        changed = true;
        log.debug("ptp.download", QStringLiteral("image decoded and displayed"));
    } else {
        log.error("ptp.download", QStringLiteral("WARNING: could not decode image data (") + QString::number(size) + QStringLiteral(" bytes)"));
    }
    if (!stored.file) {
        log.error("ptp.download", QStringLiteral("image save failed: ") + stored.file.error());
        m_failedTransferHandles.insert(handle);
        ++m_failedDownloadCount;
        emit failuresChanged();
        setLastErrorMessage(QStringLiteral("Save failed: ") + stored.file.error());
        if (changed)
            emit capturedPhotosChanged();
        co_return DownloadOutcome::failed;
    }
    if (stored.image) {
        ++m_savedPhotoCount;
        m_savedPhotoURLs.prepend(*stored.file);
        changed = true;
        log.debug("ptp.download", QStringLiteral("image saved to ") + *stored.file + QStringLiteral(" (total: ")
                + QString::number(m_savedPhotoCount) + QLatin1Char(')'));
    } else {
        // Kept, but not handed to the capture workflow, which would pair it with another photo's image.
        log.info("ptp.download", QStringLiteral("object ") + handleText + QStringLiteral(" kept as ") + *stored.file
                + QStringLiteral(" \u2014 not a photo the capture workflow can take"));
    }
    if (changed)
        emit capturedPhotosChanged();
    forgetAttempts(handle);
    // A photo that also went to the card shows in the camera roll.
    scheduleCameraRollRefresh();
    co_return DownloadOutcome::saved;
}

Co::Task<> CanonCameraManager::acknowledge(std::shared_ptr<CanonCameraController> controller, std::uint32_t handle)
{
    if (controller == m_controller)
        m_completedHandles.insert(handle);
    const auto complete = [controller, handle] { controller->notifyTransferComplete(handle); };
    co_await onDevice(complete);
}

void CanonCameraManager::settleFailedHandle(std::uint32_t handle)
{
    const int attempts = ++m_downloadAttempts[handle];
    QList<std::uint32_t> queue = m_lastPollHandles;
    QList<std::uint32_t> collected = m_collectedHandles;
    queue.removeAll(handle);
    m_downloadedHandles.remove(handle);
    if (attempts < kMaxDownloadAttempts) {
        m_failedTransferHandles.remove(handle);
        queue.append(handle);
        Log::shared().info("ptp.download", ptpHandleText(handle) + QStringLiteral(" goes to the end of the queue \u2014 attempt ")
                + QString::number(attempts) + QStringLiteral(" of ") + QString::number(kMaxDownloadAttempts) + QStringLiteral(" failed"));
    } else {
        // Given up: polls never queue it again, and it stays listed as failed.
        collected.removeAll(handle);
        m_failedTransferHandles.insert(handle);
        if (!m_failedHandles.contains(handle))
            m_failedHandles.append(handle);
        emit failuresChanged();
        Log::shared().error("ptp.download", QStringLiteral("giving up on ") + ptpHandleText(handle) + QStringLiteral(" after ")
                + QString::number(attempts) + QStringLiteral(" failed attempts \u2014 the photo stays on the camera"));
    }
    setHandles(queue, collected);
}
