/*
 * Reads the files on a camera through PTP transactions and keeps what it learns by handle.
 * Requests go through `data`, which turns both a failed exchange and a refusing response into a
 * `CameraDeviceError`; `list` decodes such an answer as 32-bit values. `readAll` goes from
 * storages to handles and calls `read` for each handle, which answers from `m_known` or asks the
 * camera and fills it. `m_known` has no lock, so calls must not overlap.
 */
#include "platform/PTPCatalogue.h"

#include "ptp/PTPDecoder.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPOpcode.h"

#include <algorithm>

namespace {

// `read` keeps objects of this format as an empty entry, which is how folders stay out of the file
// list.
constexpr std::uint16_t kFormatAssociation = 0x3001;
constexpr std::uint32_t kAllStorages = 0xFFFFFFFF;
/// What the 32-bit size field of an object info says from 4 GiB on.
constexpr std::uint32_t kUnknownSize = 0xFFFFFFFF;
/// More handles than any card holds: a count past it is corrupt data.
constexpr std::uint32_t kMaxHandles = 100000;

// The `io` kind of the default branch matters to `data`, which adds what was being read to
// messages of that kind only.
CameraDeviceError sessionError(const PTPError& error)
{
    switch (error.kind()) {
    case PTPError::Kind::notConnected: return CameraDeviceError::gone();
    case PTPError::Kind::cameraError:
        return CameraDeviceError::refused(QStringLiteral("the request"), error.responseCode());
    default: return {CameraDeviceError::Kind::io, error.message(), 0};
    }
}

} // namespace

PTPCatalogue::PTPCatalogue(std::shared_ptr<PTPSession> session)
    : m_session(std::move(session))
{
}

std::expected<QByteArray, CameraDeviceError> PTPCatalogue::data(
    std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, const QString& what)
{
    // Failure comes in two layers: no usable answer (an error here), or an answer whose code is
    // not OK, checked further down.
    auto response = m_session->sendWithBusyRetry(opcode, parameters);
    if (!response) {
        CameraDeviceError error = sessionError(response.error());
        if (error.kind == CameraDeviceError::Kind::io)
            error.message = QStringLiteral("Reading %1 failed: %2").arg(what, error.message);
        return std::unexpected(error);
    }
    if (!response->isOK())
        return std::unexpected(CameraDeviceError::refused(what, response->code));
    return std::move(response->data);
}

std::expected<std::vector<std::uint32_t>, CameraDeviceError> PTPCatalogue::list(
    std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, const QString& what)
{
    auto bytes = data(opcode, parameters, what);
    if (!bytes)
        return std::unexpected(bytes.error());
    // Storage IDs and object handles both pass through here, so the same bound on the count
    // applies to both.
    auto values = PTPDecoder(*bytes).readUInt32List(kMaxHandles);
    if (!values)
        return std::unexpected(CameraDeviceError{
            CameraDeviceError::Kind::io, QStringLiteral("The camera sent an unreadable list of %1.").arg(what), 0});
    return *values;
}

std::expected<std::vector<CameraFile>, CameraDeviceError> PTPCatalogue::readAll()
{
    auto storages = list(PTPOpcode::getStorageIDs, {}, QStringLiteral("the storage list"));
    if (!storages)
        return std::unexpected(storages.error());
    std::vector<CameraFile> files;
    // Built beside `m_known`, so an early return leaves the entries already kept in place, and a
    // retry need not ask for them again.
    std::map<std::uint32_t, std::optional<CameraFile>> seen;
    // For example, 0x00010001 has a low half of 1 and is listed, while 0x00010000 is skipped.
    for (const std::uint32_t storage : *storages) {
        // A storage ID whose low half is 0 names a slot without a card.
        if ((storage & 0xFFFF) == 0)
            continue;
        // The two zeros ask for objects of every format and at any depth, so folders need no walk
        // of their own.
        auto handles = list(PTPOpcode::getObjectHandles, {storage, 0, 0}, QStringLiteral("the file list"));
        if (!handles)
            return std::unexpected(handles.error());
        for (const std::uint32_t handle : *handles) {
            auto entry = read(handle);
            if (!entry) {
                // Deleted between the listing and now: not an error of the catalogue.
                if (entry.error().kind == CameraDeviceError::Kind::refused)
                    continue;
                // Any other failure ends the reading without a partial list, which could pass for
                // the camera's full contents.
                return std::unexpected(entry.error());
            }
            seen[handle] = *entry;
            if (*entry)
                files.push_back(**entry);
        }
    }
    // Replacing the map, not merging into it, drops handles the camera no longer lists.
    m_known = std::move(seen);
    return files;
}

std::expected<std::optional<CameraFile>, CameraDeviceError> PTPCatalogue::read(std::uint32_t handle)
{
    // A hit may be an empty optional, meaning a known folder. Kept entries are not compared with
    // the camera, so a changed object shows its old data until it is forgotten.
    if (const auto it = m_known.find(handle); it != m_known.end())
        return it->second;
    auto bytes = data(PTPOpcode::getObjectInfo, {handle}, QStringLiteral("a file's information"));
    if (!bytes)
        return std::unexpected(bytes.error());
    const auto info = PTPObjectInfo::parse(*bytes);
    if (!info)
        return std::unexpected(CameraDeviceError{CameraDeviceError::Kind::io,
            QStringLiteral("The camera sent unreadable information for object 0x%1.")
                .arg(handle, 8, 16, QLatin1Char('0')),
            0});
    std::optional<CameraFile> file;
    if (info->objectFormat != kFormatAssociation) {
        CameraFile entry;
        entry.storageId = info->storageId;
        entry.handle = handle;
        entry.name = info->filename;
        entry.creationDate = CameraFile::parsePTPDate(info->captureDate);
        entry.modificationDate = CameraFile::parsePTPDate(info->modificationDate);
        // The size field cannot express 4 GiB or more, so `fileSize` is 0 then and means nothing
        // unless `fileSizeKnown` is set.
        entry.fileSizeKnown = info->compressedSize != kUnknownSize;
        entry.fileSize = entry.fileSizeKnown ? info->compressedSize : 0;
        entry.width = info->imagePixWidth;
        entry.height = info->imagePixHeight;
        entry.format = info->objectFormat;
        entry.parent = info->parentObject;
        entry.hasThumbnail = info->thumbFormat != 0 && info->thumbCompressedSize != 0;
        file = entry;
    }
    // Stored for folders too, so that they are not asked for again. The failures above return
    // before this and are retried on the next call.
    m_known[handle] = file;
    return file;
}

void PTPCatalogue::forget(std::uint32_t handle)
{
    m_known.erase(handle);
}

void PTPCatalogue::forgetStorage(std::uint32_t storageId)
{
    // The first test guards the folders, whose empty entry has no storage ID to read.
    std::erase_if(m_known, [&](const auto& entry) { return entry.second && entry.second->storageId == storageId; });
}

std::expected<QByteArray, CameraDeviceError> PTPCatalogue::thumbnail(const CameraFile& file)
{
    return data(PTPOpcode::getThumb, {file.handle}, QStringLiteral("the thumbnail of %1").arg(file.name));
}

std::expected<void, CameraDeviceError> PTPCatalogue::remove(const CameraFile& file)
{
    auto done = data(PTPOpcode::deleteObject, {file.handle, 0}, QStringLiteral("to delete %1").arg(file.name));
    if (!done)
        return std::unexpected(done.error());
    // Reached only once the camera has confirmed; after a failed deletion the entry stays.
    forget(file.handle);
    return {};
}
