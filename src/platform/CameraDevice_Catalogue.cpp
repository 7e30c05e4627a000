// The catalogue of a camera device: files, thumbnails, downloads, deletion.
#include "platform/CameraDevice.h"

#include "foundation/AtomicFile.h"
#include "foundation/FileSystem.h"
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
constexpr std::uint16_t kObjectRemoved = 0x4003;
constexpr std::uint16_t kStoreAdded = 0x4004;
constexpr std::uint16_t kStoreRemoved = 0x4005;
constexpr std::uint16_t kTransactionCancelled = 0x201F;

CameraDeleteFailure::Reason reasonFor(const CameraDeviceError& error)
{
    using Reason = CameraDeleteFailure::Reason;
    if (error.kind == CameraDeviceError::Kind::gone)
        return Reason::deviceMissing;
    switch (error.responseCode) {
    case PTPResponse::invalidObjectHandle:
        return Reason::fileMissing;
    case PTPResponse::objectWriteProtected:
    case PTPResponse::storeReadOnly:
    case PTPResponse::accessDenied:
        return Reason::readOnly;
    case kTransactionCancelled:
        return Reason::canceled;
    default:
        return Reason::other;
    }
}

} // namespace

template <typename T>
QFuture<T> CameraDevice::failedFuture(T value)
{
    return QtFuture::makeReadyFuture(std::move(value));
}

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
                device->m_mediaFiles = files;
                device->m_catalogueRead = true;
                emit device->deviceDidBecomeReadyWithCompleteContentCatalog();
            });
        }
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
    return QtConcurrent::run(&m_worker, [catalogue = m_catalogue, file, folder, saveAsName, overwrite]() -> Result {
        auto bytes = catalogue->object(file);
        if (!bytes)
            return std::unexpected(bytes.error());
        if (auto made = FileSystem::ensureDirectory(folder); !made)
            return std::unexpected(CameraDeviceError{CameraDeviceError::Kind::fileSystem, made.error().message(), 0});
        // The name comes from outside: one safe component, never a path.
        QString name = CameraFileName::safeBaseName(saveAsName);
        if (!overwrite)
            name = CameraFileName::unusedName(folder, name);
        if (auto written = AtomicFile::write(folder + QLatin1Char('/') + name, *bytes); !written)
            return std::unexpected(CameraDeviceError{CameraDeviceError::Kind::fileSystem, written.error(), 0});
        return name;
    });
}

QFuture<CameraDeleteResult> CameraDevice::requestDeleteFiles(const std::vector<CameraFile>& files)
{
    if (!m_catalogue) {
        CameraDeleteResult result;
        for (const CameraFile& file : files)
            result.failed.push_back({file, CameraDeleteFailure::Reason::deviceMissing, CameraDeviceError::gone().message});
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
        if (!result.deleted.empty())
            relay->post([deleted = result.deleted](CameraDevice* device) { device->filesRemoved(deleted); });
        return result;
    });
}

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
            removed.push_back(*it);
            m_mediaFiles.erase(it);
        }
    }
    if (!removed.empty())
        emit didRemoveItems(removed);
}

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
    emit didReceivePTPEvent(event);
    // The catalogue follows the standard events once it has been read.
    if (!m_catalogueRead || !m_catalogue || event.parameters.empty())
        return;
    const std::uint32_t subject = event.parameters[0];
    switch (event.code) {
    case kObjectAdded:
        m_worker.start([relay = m_relay, catalogue = m_catalogue, subject] {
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
    case kStoreAdded:
        (void)requestCatalogue();
        break;
    default:
        break;
    }
}
