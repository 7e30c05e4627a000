// The catalogue of a camera device: files, thumbnails, downloads, deletion.
#include "platform/CameraDevice.h"

#include "foundation/FileSystem.h"
#include "foundation/PendingFile.h"
#include "foundation/PlatformImage.h"
#include "platform/CameraDeviceRelay.h"
#include "platform/CameraFileName.h"
#include "platform/PTPCatalogue.h"
#include "ptp/PTPResponse.h"

#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

// Standard events the catalogue follows.
constexpr std::uint16_t kObjectAdded = 0x4002;
// Matched against event codes in handleEvent, where an event's first parameter is an object handle
// for the two object events and a storage ID for the two store events.
constexpr std::uint16_t kObjectRemoved = 0x4003;
constexpr std::uint16_t kStoreAdded = 0x4004;
constexpr std::uint16_t kStoreRemoved = 0x4005;
// Not an event like those above but a response code: reasonFor compares it with the answer to a
// deletion.
constexpr std::uint16_t kTransactionCancelled = 0x201F;
/// Free names looked for when others keep taking them first.
constexpr int kMaxNameAttempts = 100;

// The error's kind is looked at before its response code, so a lost device is reported as missing
// whatever code came with it. Three different refusals fold into readOnly, and a code not listed
// becomes other.
CameraDeleteFailure::Reason reasonFor(const CameraDeviceError& error)
{
    using Reason = CameraDeleteFailure::Reason;
    if (error.kind == CameraDeviceError::Kind::gone)
        return Reason::deviceMissing;
    switch (error.responseCode) {
    case PTPResponse::invalidObjectHandle: return Reason::fileMissing;
    case PTPResponse::objectWriteProtected:
    case PTPResponse::storeReadOnly:
    case PTPResponse::accessDenied: return Reason::readOnly;
    case kTransactionCancelled: return Reason::canceled;
    default: return Reason::other;
    }
}

// The response code is 0 because the failure arose on the host and no device answered.
CameraDeviceError fileSystemError(const FileSystemError& error)
{
    return CameraDeviceError{CameraDeviceError::Kind::fileSystem, error.message(), 0};
}

// The file's bytes under a safe name in `folder`; the name it got.
std::expected<QString, CameraDeviceError> copyToFolder(PTPCatalogue& catalogue, const CameraFile& file,
    const QString& folder, const QString& saveAsName, bool overwrite, const ObjectTransferLimits& limits)
{
    if (auto made = FileSystem::ensureDirectory(folder); !made)
        return std::unexpected(fileSystemError(made.error()));
    // Made in the target folder before the device is asked for a byte, so a folder that takes no
    // new file fails without a transfer.
    auto pending = PendingFile::create(folder);
    if (!pending)
        return std::unexpected(fileSystemError(pending.error()));
    // A failed copy drops the pending file: no part of it is left under any name.
    if (auto copied = catalogue.copyObject(file, *pending, limits); !copied)
        return std::unexpected(copied.error());
    // The name comes from outside: one safe component, never a path.
    const QString name = CameraFileName::safeBaseName(saveAsName);
    // The name returned is the cleaned one, which may differ from saveAsName, so callers must use
    // the result to find the file.
    if (overwrite) {
        auto saved = pending->commit(folder + QLatin1Char('/') + name, PendingFile::IfExists::replace);
        if (!saved)
            return std::unexpected(fileSystemError(saved.error()));
        return name;
    }
    // A name taken between the look and the link: the next free one.
    for (int attempt = 1;; ++attempt) {
        // If IMG_1.JPG exists, unusedName gives IMG_1-1.JPG. Should another program take that
        // before the commit, the commit fails with file_exists and the next round gives
        // IMG_1-2.JPG. The bytes were copied once, ahead of the loop; a round repeats just the
        // naming.
        const QString free = CameraFileName::unusedName(folder, name);
        auto saved = pending->commit(folder + QLatin1Char('/') + free, PendingFile::IfExists::fail);
        if (saved)
            return free;
        // Another round helps only against a name clash, so any other error ends the loop at once.
        // The hundredth clash is returned as an error too, which keeps the loop finite.
        if (saved.error().code != std::errc::file_exists || attempt == kMaxNameAttempts)
            return std::unexpected(fileSystemError(saved.error()));
    }
}

} // namespace

// Gives a future that is already finished, so a request without a session answers in the same form
// as one that ran on the worker. Callers name T where they pass std::unexpected, which then
// converts to the full expected type.
template <typename T>
QFuture<T> CameraDevice::failedFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

// The answer goes two ways: to the caller through the future, and to the device's own list through
// the relay. The job captures the relay and the catalogue, not `this`, so it touches no member of
// the device from the worker. A failed read posts nothing and leaves the list and the flag as they
// were.
QFuture<std::expected<std::vector<CameraFile>, CameraDeviceError>> CameraDevice::requestCatalogue()
{
    using Result = std::expected<std::vector<CameraFile>, CameraDeviceError>;
    if (!m_catalogue)
        return failedFuture<Result>(std::unexpected(CameraDeviceError::gone()));
    return QtConcurrent::run(&m_worker, [relay = m_relay, catalogue = m_catalogue]() -> Result {
        auto files = catalogue->readAll();
        if (files) {
            relay->post([catalogue, files = *files](CameraDevice* device) {
                if (device->m_catalogue != catalogue)
                    return; // an earlier session's answer
                // The list and the flag are set before the signal, so its slots find the new files
                // in place. From here on handleEvent applies changes instead of passing over them.
                device->m_mediaFiles = files;
                device->m_catalogueRead = true;
                emit device->deviceDidBecomeReadyWithCompleteContentCatalog();
            });
        }
        // The future can finish before the GUI thread has run the posted work, so a caller waiting
        // on it may still see the old m_mediaFiles.
        return files;
    });
}

QFuture<std::expected<QImage, CameraDeviceError>> CameraDevice::requestThumbnail(const CameraFile& file)
{
    using Result = std::expected<QImage, CameraDeviceError>;
    if (!m_catalogue)
        return failedFuture<Result>(std::unexpected(CameraDeviceError::gone()));
    return QtConcurrent::run(&m_worker, [catalogue = m_catalogue, file]() -> Result {
        auto bytes = catalogue->thumbnail(file);
        if (!bytes)
            return std::unexpected(bytes.error());
        // Bytes that arrive but do not decode are an error of their own, with response code 0
        // because the transfer itself succeeded.
        auto image = PlatformImage::from(*bytes);
        if (!image)
            return std::unexpected(CameraDeviceError{CameraDeviceError::Kind::io,
                QStringLiteral("The camera's thumbnail of %1 is no readable image.").arg(file.name), 0});
        return *image;
    });
}

QFuture<std::expected<QString, CameraDeviceError>> CameraDevice::requestDownload(
    const CameraFile& file, const QString& folder, const QString& saveAsName, bool overwrite)
{
    using Result = std::expected<QString, CameraDeviceError>;
    if (!m_catalogue)
        return failedFuture<Result>(std::unexpected(CameraDeviceError::gone()));
    // The transfer limits are copied when the request is made, so a later change to
    // m_transferLimits does not reach a download that is already queued.
    return QtConcurrent::run(
        &m_worker, [catalogue = m_catalogue, file, folder, saveAsName, overwrite, limits = m_transferLimits] {
            return copyToFolder(*catalogue, file, folder, saveAsName, overwrite, limits);
        });
}

// Each file ends in exactly one of the two lists, and a failure does not keep the files after it
// from being tried. Callers must read `failed`, as the future carries no error for the whole
// request.
QFuture<CameraDeleteResult> CameraDevice::requestDeleteFiles(const std::vector<CameraFile>& files)
{
    if (!m_catalogue) {
        CameraDeleteResult result;
        for (const CameraFile& file : files)
            result.failed.push_back(
                {file, CameraDeleteFailure::Reason::deviceMissing, CameraDeviceError::gone().message});
        return failedFuture(std::move(result));
    }
    return QtConcurrent::run(&m_worker, [relay = m_relay, catalogue = m_catalogue, files] {
        CameraDeleteResult result;
        for (const CameraFile& file : files) {
            if (auto removed = catalogue->remove(file); removed)
                result.deleted.push_back(file);
            else
                result.failed.push_back({file, reasonFor(removed.error()), removed.error().message});
        }
        // The device's list changes on the GUI thread, and just by the files that really went. If
        // an event for the same deletion was handled first, filesRemoved finds nothing left and
        // stays silent.
        if (!result.deleted.empty())
            relay->post([deleted = result.deleted](CameraDevice* device) { device->filesRemoved(deleted); });
        return result;
    });
}

// Equality of files means storage and handle alone, so an object announced twice is listed once
// and its first entry stays as it is. The signal carries the new files and is left out when there
// are none.
void CameraDevice::filesAdded(const std::vector<CameraFile>& files)
{
    std::vector<CameraFile> added;
    for (const CameraFile& file : files) {
        if (std::find(m_mediaFiles.begin(), m_mediaFiles.end(), file) == m_mediaFiles.end()) {
            m_mediaFiles.push_back(file);
            added.push_back(file);
        }
    }
    if (!added.empty())
        emit didAddItems(added);
}

void CameraDevice::filesRemoved(const std::vector<CameraFile>& files)
{
    std::vector<CameraFile> removed;
    for (const CameraFile& file : files) {
        if (const auto it = std::find(m_mediaFiles.begin(), m_mediaFiles.end(), file); it != m_mediaFiles.end()) {
            // Copied before the erase, which invalidates the iterator. Observers thus get the
            // entry as it was listed, not the caller's version of it.
            removed.push_back(*it);
            m_mediaFiles.erase(it);
        }
    }
    if (!removed.empty())
        emit didRemoveItems(removed);
}

// The matches are gathered into a vector of their own because filesRemoved erases from
// m_mediaFiles as it goes. The visible list shrinks at once, while the catalogue's own record is
// dropped on the worker. The caller must have checked m_catalogue, which the job dereferences.
void CameraDevice::forgetFiles(
    const std::function<bool(const CameraFile&)>& gone, const std::function<void(PTPCatalogue&)>& forget)
{
    std::vector<CameraFile> removed;
    std::copy_if(m_mediaFiles.begin(), m_mediaFiles.end(), std::back_inserter(removed), gone);
    m_worker.start([catalogue = m_catalogue, forget] { forget(*catalogue); });
    filesRemoved(removed);
}

void CameraDevice::handleEvent(const PTPEvent& event)
{
    // Sent for every event, ahead of the filter below, so observers also see events the catalogue
    // does not follow.
    emit didReceivePTPEvent(event);
    // The catalogue follows the standard events once it has been read.
    if (!m_catalogueRead || !m_catalogue || event.parameters.empty())
        return;
    const std::uint32_t subject = event.parameters[0];
    switch (event.code) {
    case kObjectAdded:
        m_worker.start([relay = m_relay, catalogue = m_catalogue, subject] {
            // The first test catches a read that failed, the second a read that worked but gave no
            // file to list.
            if (auto file = catalogue->read(subject); file && *file) {
                relay->post([file = **file](CameraDevice* device) { device->filesAdded({file}); });
            }
        });
        break;
    case kObjectRemoved:
        forgetFiles([subject](const CameraFile& file) { return file.handle == subject; },
            [subject](PTPCatalogue& catalogue) { catalogue.forget(subject); });
        break;
    case kStoreRemoved:
        forgetFiles([subject](const CameraFile& file) { return file.storageId == subject; },
            [subject](PTPCatalogue& catalogue) { catalogue.forgetStorage(subject); });
        break;
    // Nothing is known yet of the new store's files, so everything is read again. The future can
    // be dropped because the result reaches the device through the relay, which replaces the list
    // and emits the ready signal once more.
    case kStoreAdded: (void)requestCatalogue(); break;
    default: break;
    }
}

// Returns a copy, which stays valid when events later change the list. Both numbers must match.
std::optional<CameraFile> CameraDevice::mediaFile(const CameraFileRef& ref) const
{
    for (const CameraFile& file : m_mediaFiles) {
        if (file.storageId == ref.storageId && file.handle == ref.handle)
            return file;
    }
    return std::nullopt;
}
