#pragma once

#include "ptp/CameraItem.h"
#include "ptp/PTPError.h"
#include "ptp/PTPObjectInfo.h"
#include "ptp/PTPSession.h"

#include <QByteArray>
#include <QImage>

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <vector>

/// The files on the camera's card, read through the camera's PTP session
/// with the standard catalogue operations. The reads block and run on the
/// device worker, a few objects per job, so that tethering jobs get their turn
/// in between; what has been read is kept, so a refresh reads only new objects.
class CameraCatalogue {
public:
    struct Entry {
        CameraFileRef ref;
        std::optional<PTPObjectInfo> info;
        /// The info was asked for (it stays none when the camera refused it).
        bool infoRead = false;
        QImage thumbnail;
        bool thumbnailRead = false;
    };

    // Reads (device worker).

    /// Every object of every storage, in the camera's order.
    static std::expected<std::vector<CameraFileRef>, PTPError> listObjects(const PTPSession& session);
    /// ObjectInfo of each handle (none where the camera refused it).
    static std::vector<std::optional<PTPObjectInfo>> readInfos(const PTPSession& session, const std::vector<std::uint32_t>& handles);
    /// The camera's thumbnail of each handle (null where it has none).
    static std::vector<QImage> readThumbnails(const PTPSession& session, const std::vector<std::uint32_t>& handles);
    /// The whole object.
    static std::expected<QByteArray, PTPError> readObject(const PTPSession& session, std::uint32_t handle);

    /// The camera's date text ("20240501T140307.0") as local time; none when unreadable.
    static std::optional<QDateTime> parseDate(const QString& text);
    /// Whether an object is a file the roll lists (not a folder).
    static bool isFile(const PTPObjectInfo& info);

    // The cache (GUI thread).

    /// Replaces the order with a new listing, dropping entries of objects that went away.
    void setListing(std::vector<CameraFileRef> listing);
    const std::vector<CameraFileRef>& listing() const { return m_listing; }
    Entry* entry(std::uint32_t handle);
    const Entry* entry(std::uint32_t handle) const;
    /// Listed handles whose info is not read yet, in listing order.
    std::vector<std::uint32_t> missingInfo() const;
    /// Listed image files whose thumbnail is not read yet, in listing order.
    std::vector<std::uint32_t> missingThumbnails() const;
    void clear();

private:
    std::vector<CameraFileRef> m_listing;
    std::map<std::uint32_t, Entry> m_entries;
};
