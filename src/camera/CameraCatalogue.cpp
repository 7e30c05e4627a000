/*
 * Reads the object list, infos, thumbnails and contents from a camera over PTP, and caches the
 * details by object handle. The static readers use only the session they are given; the cache
 * methods use only m_listing, which holds the order, and m_entries, which holds the data. The
 * caller carries results from one to the other: setListing() comes first, then infos are stored
 * through entry(), and only then can missingThumbnails() name a handle, since it judges by the
 * info.
 */
#include "camera/CameraCatalogue.h"

#include "foundation/PlatformImage.h"
#include "ptp/CanonCameraController.h"
#include "ptp/PTPDecoder.h"
#include "ptp/PTPOpcode.h"

#include <QSet>

namespace {

constexpr std::uint16_t kAssociationFormat = 0x3001;

// A failed exchange and a refusal by the camera both come back as errors. A reply whose data does
// not decode as a list counts as an empty list.
std::expected<std::vector<std::uint32_t>, PTPError> readList(
    const PTPSession& session, std::uint16_t opcode, const std::vector<std::uint32_t>& parameters)
{
    const auto response = session.send(opcode, parameters, std::nullopt, true);
    if (!response)
        return std::unexpected(response.error());
    if (auto ok = response->throwIfError(); !ok)
        return std::unexpected(ok.error());
    return PTPDecoder(response->data).readUInt32List(CanonCameraController::kMaxObjectHandles).value_or(std::vector<std::uint32_t>{});
}

} // namespace

std::expected<std::vector<CameraFileRef>, PTPError> CameraCatalogue::listObjects(const PTPSession& session)
{
    const auto storages = readList(session, PTPOpcode::getStorageIDs, {});
    if (!storages)
        return std::unexpected(storages.error());
    std::vector<CameraFileRef> listing;
    for (const std::uint32_t storage : *storages) {
        // Every object of the storage, any format, in every folder.
        const auto handles = readList(session, PTPOpcode::getObjectHandles, {storage, 0, 0});
        // One failing storage fails the whole listing. A partial one would make setListing() drop
        // the entries of files that are still on the card.
        if (!handles)
            return std::unexpected(handles.error());
        for (const std::uint32_t handle : *handles)
            listing.push_back(CameraFileRef{storage, handle});
    }
    return listing;
}

std::vector<std::optional<PTPObjectInfo>> CameraCatalogue::readInfos(const PTPSession& session, const std::vector<std::uint32_t>& handles)
{
    std::vector<std::optional<PTPObjectInfo>> infos;
    infos.reserve(handles.size());
    for (const std::uint32_t handle : handles) {
        const auto response = session.send(PTPOpcode::getObjectInfo, {handle}, std::nullopt, true);
        // Every handle gets a slot, even after a failure, so result i belongs to handle i.
        infos.push_back(response && response->isOK() ? PTPObjectInfo::parse(response->data) : std::nullopt);
    }
    return infos;
}

std::vector<QImage> CameraCatalogue::readThumbnails(const PTPSession& session, const std::vector<std::uint32_t>& handles)
{
    std::vector<QImage> thumbnails;
    thumbnails.reserve(handles.size());
    for (const std::uint32_t handle : handles) {
        const auto response = session.send(PTPOpcode::getThumb, {handle}, std::nullopt, true);
        std::optional<QImage> image;
        if (response && response->isOK())
            image = PlatformImage::from(response->data);
        // A refused or undecodable thumbnail becomes a null image, which keeps the results in step
        // with `handles`.
        thumbnails.push_back(image.value_or(QImage()));
    }
    return thumbnails;
}

std::expected<QByteArray, PTPError> CameraCatalogue::readObject(const PTPSession& session, std::uint32_t handle)
{
    auto response = session.send(PTPOpcode::getObject, {handle}, std::nullopt, true);
    if (!response)
        return std::unexpected(response.error());
    if (auto ok = response->throwIfError(); !ok)
        return std::unexpected(ok.error());
    return std::move(response->data);
}

// "20240501T140307.0" is cut to its first 15 characters and gives 14:03:07 on 1 May 2024. A
// shorter text or an impossible date, such as month 13, gives none.
std::optional<QDateTime> CameraCatalogue::parseDate(const QString& text)
{
    // "YYYYMMDDThhmmss", optionally followed by tenths of a second and a zone, which are ignored.
    const QDateTime date = QDateTime::fromString(text.left(15), QStringLiteral("yyyyMMdd'T'HHmmss"));
    if (!date.isValid())
        return std::nullopt;
    return date;
}

bool CameraCatalogue::isFile(const PTPObjectInfo& info)
{
    return info.objectFormat != kAssociationFormat;
}

void CameraCatalogue::setListing(std::vector<CameraFileRef> listing)
{
    QSet<std::uint32_t> present;
    for (const CameraFileRef& ref : listing)
        present.insert(ref.handle);
    std::erase_if(m_entries, [&](const auto& item) { return !present.contains(item.first); });
    for (const CameraFileRef& ref : listing) {
        // A new handle gets a blank entry here. If a known handle now comes with another storage,
        // it is taken for a different object and its cached info and thumbnail are reset.
        auto& e = m_entries[ref.handle];
        if (e.ref != ref)
            e = Entry{ref, std::nullopt, false, QImage(), false};
    }
    // Moved last, because both loops above still read `listing`.
    m_listing = std::move(listing);
}

// Map nodes do not move, so the pointer stays good while other entries come and go, until
// setListing() or clear() removes this one.
CameraCatalogue::Entry* CameraCatalogue::entry(std::uint32_t handle)
{
    const auto it = m_entries.find(handle);
    return it == m_entries.end() ? nullptr : &it->second;
}

const CameraCatalogue::Entry* CameraCatalogue::entry(std::uint32_t handle) const
{
    const auto it = m_entries.find(handle);
    return it == m_entries.end() ? nullptr : &it->second;
}

// Goes by infoRead and not by `info`, so an object whose info the camera refused is not asked for
// again on every pass.
std::vector<std::uint32_t> CameraCatalogue::missingInfo() const
{
    std::vector<std::uint32_t> out;
    for (const CameraFileRef& ref : m_listing) {
        if (const Entry* e = entry(ref.handle); e && !e->infoRead)
            out.push_back(ref.handle);
    }
    return out;
}

std::vector<std::uint32_t> CameraCatalogue::missingThumbnails() const
{
    std::vector<std::uint32_t> out;
    for (const CameraFileRef& ref : m_listing) {
        const Entry* e = entry(ref.handle);
        // Folders and objects that report a thumbnail size of 0 are passed over, which saves a
        // request that could bring no picture. thumbnailRead, not a null image, tells whether one
        // was already tried.
        if (e && e->info && isFile(*e->info) && e->info->thumbCompressedSize > 0 && !e->thumbnailRead)
            out.push_back(ref.handle);
    }
    return out;
}

void CameraCatalogue::clear()
{
    m_listing.clear();
    m_entries.clear();
}
