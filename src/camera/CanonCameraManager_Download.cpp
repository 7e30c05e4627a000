// Object download into the scratch folder, acknowledgement and the rule for failed handles.
#include "camera/CanonCameraManager.h"

#include "camera/HandleText.h"
#include "camera/ScratchFolder.h"
#include "camera/TetheredDownload.h"
#include "foundation/ArrivingBytes.h"
#include "foundation/FullSizeDecode.h"
#include "foundation/Log.h"
#include "foundation/PlatformImage.h"
#include "foundation/PropertyList.h"
#include "foundation/SpareBuffers.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPResponse.h"

#include <QFile>

#include <utility>

namespace {

bool leftoverOf(const PhotoLedger::Entry* entry)
{
    return entry && entry->origin == PhotoLedger::Origin::leftover;
}

} // namespace

Co::Task<CanonCameraManager::DownloadOutcome> CanonCameraManager::downloadViaPTP(std::uint32_t handle)
{
    const auto controller = m_connection.controller();
    if (!controller)
        co_return DownloadOutcome::noCamera;
    Log& log = Log::shared();
    const QString handleText = ptpHandleText(handle);
    // The ledger of this body: should the body go meanwhile, the ledger goes along (it waits for
    // the body's return), and what reaches the disk is still entered there.
    const std::shared_ptr<PhotoLedger> ledger = m_tether.sharedLedger();
    // Claimed before the first suspension: a second path asking for it meanwhile is skipped.
    if (!ledger->claim(handle)) {
        log.debug("ptp.download",
            QStringLiteral("handle ") + handleText + QStringLiteral(" already downloaded \u2014 skipping"));
        co_return DownloadOutcome::skipped;
    }

    // What the camera holds under the handle now: a body may give a released handle to a later picture.
    const auto describe = [controller, handle] { return controller->getObjectInfo(handle); };
    const auto info = co_await m_executor.onDevice(describe);
    if (controller != m_connection.controller())
        co_return DownloadOutcome::noCamera;
    std::optional<ObjectIdentity> identity;
    if (info) {
        identity = ObjectIdentity{info->compressedSize, info->filename, info->captureDate};
    } else if (info.error().responseCode() != PTPResponse::invalidObjectHandle) {
        co_return failDownload(
            handle, PhotoLedger::Failure::transfer, QStringLiteral("Download failed: "), info.error().message());
    }
    const PhotoLedger::Identified identified = ledger->identify(handle, identity);
    if (identified == PhotoLedger::Identified::repeated) {
        log.debug("ptp.download",
            QStringLiteral("handle ") + handleText + QStringLiteral(" announced again \u2014 nothing new under it"));
        co_return DownloadOutcome::skipped;
    }
    if (identified == PhotoLedger::Identified::gone) {
        // Taken up again after a disconnection, but another object (or none) is under the handle now.
        log.error("ptp.download",
            QStringLiteral("handle ") + handleText + QStringLiteral(" no longer holds the photo announced before"));
        if (auto lost = ledger->gone(handle))
            reportLost({std::move(*lost)});
        co_return DownloadOutcome::skipped;
    }
    if (identity && !hostHasRoomFor(identity->size)) {
        co_return failDownload(handle, PhotoLedger::Failure::noSpace, QStringLiteral("Save failed: "),
            QStringLiteral("not enough free space for %1 in %2").arg(identity->name, m_scratch.path()));
    }

    // The bytes are written as they come over the cable, and a photo stored as it comes is
    // decoded as they come (the picture the screens show made on the way): both are through
    // soon after the last byte.
    const auto arriving = std::make_shared<ArrivingBytes>();
    const std::shared_ptr<TetheredDownload::Writer> writer
        = TetheredDownload::Writer::follow(m_executor.backgroundJobs(), m_scratch.path(), arriving);
    std::shared_ptr<FullSizeDecode> decode;
    if (m_decodeArrivals && !leftoverOf(ledger->find(handle)))
        decode = FullSizeDecode::stream(m_executor.backgroundJobs(), arriving, m_arrivalPictureSide);
    const auto transfer = [controller, handle, arriving] {
        const auto start = std::chrono::steady_clock::now();
        // The link's thread only hands each part over: the writer and the decode take it from there.
        auto result = controller->downloadObject(
            handle, [&arriving](QByteArrayView part, qsizetype total) { arriving->append(part, total); });
        if (result)
            arriving->finish(*result);
        else
            arriving->fail();
        return std::pair(std::move(result), std::chrono::nanoseconds(std::chrono::steady_clock::now() - start));
    };
    auto [bytes, transferTime] = co_await m_executor.onDevice(transfer);
    if (decode && (!bytes || ScratchFolder::extensionFor(*bytes) != QLatin1String("jpg")))
        letGo(std::exchange(decode, {}));
    // Cut off (a pulled cable): no attempt of its own; the shot waits for the body with its ledger.
    if (!bytes && controller != m_connection.controller())
        co_return DownloadOutcome::noCamera;
    if (!bytes) {
        const QString description = bytes.error().message();
        log.error("ptp.download",
            QStringLiteral("PTP download FAILED for handle=") + handleText + QStringLiteral(": ") + description);
        co_return failDownload(
            handle, PhotoLedger::Failure::transfer, QStringLiteral("Download failed: "), description);
    }
    const qsizetype size = bytes->size();
    log.debug("ptp.download",
        QStringLiteral("PTP download complete: ") + QString::number(size) + QStringLiteral(" bytes for handle=")
            + handleText);

    // The customer goes to disk with the photo, before the camera may forget it.
    QByteArray tagBytes;
    std::optional<CaptureTag> tag;
    if (const PhotoLedger::Entry* claimed = ledger->find(handle); claimed && claimed->tag) {
        tag = claimed->tag;
        auto encoded = PropertyList::encode(
            QVariantMap{{SidecarKeys::capture, claimed->tag->toMap()}}, PropertyList::Format::xml);
        if (!encoded) {
            letGo(std::exchange(decode, {}));
            co_return failDownload(
                handle, PhotoLedger::Failure::save, QStringLiteral("Save failed: "), encoded.error());
        }
        tagBytes = std::move(*encoded);
    }
    // The file is named off the GUI thread. The photo is announced as soon as its file is
    // complete: whoever shows or stores it decodes it at the size it needs, unless its decode
    // came with it. Only the tether screen's picture is made here, at its size, while that
    // screen shows it.
    const bool preview = m_capturedImageWatchers > 0;
    const auto store = [writer, handle, data = std::move(*bytes), tagBytes, preview]() mutable {
        Saved saved{writer->finish(handle, data, tagBytes), {}};
        if (preview && saved.stored.photoSize && saved.stored.file)
            saved.preview = PlatformImage::atMost(data, kCapturedImageSide);
        // The link's buffer goes to the next photo.
        SpareBuffers::give(std::move(data));
        return saved;
    };
    const Saved saved = co_await m_executor.inBackground(store);
    const TetheredDownload::Stored& stored = saved.stored;
    m_tether.transferred({transferTime, stored.writeTime});

    // From here to the end nothing suspends: an observer of the photo count
    // finds the file on disk, first in the list.
    // A camera let go meanwhile took its ledger along; what reached the disk is still published.
    const bool released = controller != m_connection.controller();
    const bool leftover = leftoverOf(ledger->find(handle));
    const bool photo = stored.photoSize.has_value();
    if (!photo) {
        log.error("ptp.download",
            QStringLiteral("WARNING: could not decode image data (") + QString::number(size)
                + QStringLiteral(" bytes)"));
    }
    if (!stored.file) {
        log.error("ptp.download", QStringLiteral("image save failed: ") + stored.file.error());
        letGo(std::move(decode));
        if (released)
            co_return DownloadOutcome::noCamera;
        co_return failDownload(
            handle, PhotoLedger::Failure::save, QStringLiteral("Save failed: "), stored.file.error());
    }
    if (!ledger->saved(handle, *stored.file, photo)) {
        // A download cut short by a disconnection and one after the return both finished:
        // the photo is on disk once, under its first copy.
        log.info("ptp.download",
            QStringLiteral("object ") + handleText + QStringLiteral(" is on disk already \u2014 second copy removed"));
        ScratchFolder::remove(*stored.file);
        letGo(std::move(decode));
        co_return DownloadOutcome::skipped;
    }
    if (ledger->isNewPhoto(handle) && !leftover)
        newestPhoto(*stored.file, saved.preview, std::exchange(decode, {}));
    else
        letGo(std::exchange(decode, {}));
    if (ledger->isNewPhoto(handle)) {
        ++m_savedPhotoCount;
        m_savedPhotoURLs.prepend(*stored.file);
        m_lastArrival = Arrival{*stored.file, std::move(tag), stored.photoSize.value_or(QSize())};
        log.debug("ptp.download",
            QStringLiteral("image saved to ") + *stored.file + QStringLiteral(" (total: ")
                + QString::number(m_savedPhotoCount) + QLatin1Char(')'));
    } else {
        // Listed, but not handed to the capture workflow as the new photo: a leftover would
        // be taken for the current customer's shot, a raw file's preview for another photo.
        m_savedPhotoURLs.append(*stored.file);
        log.info("ptp.download",
            QStringLiteral("object ") + handleText + QStringLiteral(" kept as ") + *stored.file
                + (leftover ? QStringLiteral(" \u2014 left over from before this session")
                            : QStringLiteral(" \u2014 not a photo the capture workflow can take")));
    }
    emit capturedPhotosChanged();
    // A photo that also went to the card shows in the camera roll.
    scheduleCameraRollRefresh();
    co_return DownloadOutcome::saved;
}

void CanonCameraManager::newestPhoto(
    const QString& file, const std::optional<QImage>& preview, std::shared_ptr<FullSizeDecode> decode)
{
    m_newestPhoto = file;
    letGo(std::exchange(m_arrivalDecode, std::move(decode)));
    // The previous shot's picture is let go on the pool, never on the GUI thread.
    QImage previous = std::exchange(m_lastCapturedImage, preview.value_or(QImage()));
    if (!previous.isNull())
        m_executor.submitInBackground([previous = std::move(previous)]() mutable { previous = QImage(); });
    if (preview)
        Log::shared().debug("ptp.download", QStringLiteral("image decoded and displayed"));
}

void CanonCameraManager::letGo(std::shared_ptr<FullSizeDecode> decode)
{
    if (decode)
        m_executor.submitInBackground([decode = std::move(decode)]() mutable { decode.reset(); });
}

void CanonCameraManager::decodeArrivals(bool wanted, int pictureSide)
{
    m_decodeArrivals = wanted;
    m_arrivalPictureSide = pictureSide;
    if (!wanted)
        letGo(std::exchange(m_arrivalDecode, {}));
}

std::shared_ptr<FullSizeDecode> CanonCameraManager::takeArrivalDecode(const QString& file)
{
    if (file != m_newestPhoto)
        return {};
    return std::exchange(m_arrivalDecode, {});
}

void CanonCameraManager::watchCapturedImage(bool watching)
{
    m_capturedImageWatchers = std::max(0, m_capturedImageWatchers + (watching ? 1 : -1));
    // A screen that comes up after the shot shows it too.
    if (watching && m_lastCapturedImage.isNull() && !m_newestPhoto.isEmpty())
        spawn(showNewestPhoto(m_newestPhoto));
}

Co::Task<> CanonCameraManager::showNewestPhoto(QString file)
{
    const auto decode = [file]() -> std::optional<QImage> {
        QFile source(file);
        if (!source.open(QIODevice::ReadOnly))
            return std::nullopt;
        return PlatformImage::atMost(source.readAll(), kCapturedImageSide);
    };
    const std::optional<QImage> image = co_await m_executor.inBackground(decode);
    // A newer photo came meanwhile, or the picture was made with it.
    if (!image || file != m_newestPhoto || !m_lastCapturedImage.isNull())
        co_return;
    m_lastCapturedImage = *image;
    emit capturedPhotosChanged();
}

CanonCameraManager::DownloadOutcome CanonCameraManager::failDownload(
    std::uint32_t handle, PhotoLedger::Failure failure, const QString& prefix, const QString& description)
{
    if (m_tether.ledger().find(handle))
        m_tether.ledger().failed(handle, failure, prefix + description, m_executor.now());
    m_tether.downloadFailed();
    emit failuresChanged();
    setLastErrorMessage(prefix + description);
    return DownloadOutcome::failed;
}

bool CanonCameraManager::hostHasRoomFor(std::uint64_t bytes) const
{
    const HostCapacity free = m_deps.capacity();
    return std::uint64_t(free.freeClusters) * free.bytesPerCluster >= bytes + kSpareBytes;
}

QString CanonCameraManager::hostCannotSaveMessage() const
{
    return QStringLiteral("Capture refused: ") + QString::number(m_tether.ledger().heldHandles().size())
        + QStringLiteral(" photo(s) wait on the camera until the computer can save them");
}

Co::Task<> CanonCameraManager::acknowledge(std::shared_ptr<CanonCameraController> controller, std::uint32_t handle)
{
    if (controller == m_connection.controller()) {
        // Only what is on disk is ever acknowledged.
        if (!m_tether.ledger().mayAcknowledge(handle))
            co_return;
        m_tether.ledger().acknowledged(handle);
    }
    const auto complete = [controller, handle] { controller->notifyTransferComplete(handle); };
    co_await m_executor.onDevice(complete);
}

void CanonCameraManager::settleFailedHandle(std::uint32_t handle)
{
    const PhotoLedger::Entry* entry = m_tether.ledger().find(handle);
    if (!entry)
        return;
    QList<std::uint32_t> queue = m_tether.downloadQueue();
    QList<std::uint32_t> collected = m_tether.collectedHandles();
    queue.removeAll(handle);
    if (entry->stage == PhotoLedger::Stage::queued) {
        queue.append(handle);
        Log::shared().info("ptp.download",
            ptpHandleText(handle) + QStringLiteral(" goes to the end of the queue \u2014 attempt ")
                + QString::number(entry->attempts) + QStringLiteral(" of ")
                + QString::number(PhotoLedger::kQuickAttempts) + QStringLiteral(" failed"));
    } else {
        // Held: polls do not queue it again; it is tried again when that can succeed, or on the operator's retry.
        collected.removeAll(handle);
        Log::shared().error("ptp.download",
            QStringLiteral("holding ") + ptpHandleText(handle) + QStringLiteral(" after ")
                + QString::number(entry->attempts)
                + QStringLiteral(" failed attempt(s) \u2014 the photo stays on the camera: ") + entry->failureText);
    }
    m_tether.setHandles(queue, collected);
    emit failuresChanged();
}

void CanonCameraManager::retryFailedPhotos()
{
    const QList<std::uint32_t> again = m_tether.ledger().retryAll();
    requeue(again, QStringLiteral("operator's retry"));
    setDebugLog(QStringLiteral("Retrying ") + QString::number(again.size()) + QStringLiteral(" photo(s)"));
}

void CanonCameraManager::retryDueHandles()
{
    // A photo held for want of room is fetched again only once there is room for it: some room
    // short of its size would have it described and held again at every poll.
    const auto roomFor = [this](std::uint64_t bytes) { return hostHasRoomFor(bytes); };
    requeue(m_tether.ledger().retryDue(m_executor.now(), kHeldRetryPause, roomFor), QStringLiteral("retry due"));
}

void CanonCameraManager::requeue(const QList<std::uint32_t>& handles, const QString& why)
{
    if (handles.isEmpty())
        return;
    Log::shared().info(
        "ptp.download", why + QStringLiteral(": ") + HandleText::quotedList(handles) + QStringLiteral(" queued again"));
    m_tether.setDownloadQueue(m_tether.downloadQueue() + handles);
    emit failuresChanged();
}

void CanonCameraManager::setCaptureTag(std::optional<CaptureTag> tag)
{
    m_tether.ledger().setSessionTag(std::move(tag));
}
