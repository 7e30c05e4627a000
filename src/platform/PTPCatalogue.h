#pragma once

#include "platform/CameraDeviceError.h"
#include "platform/CameraFile.h"
#include "ptp/PTPSession.h"

#include <QByteArray>

class PendingFile;

/// How a file's bytes come from the camera. Both sizes are capped by the
/// transport's data-in bound.
struct ObjectTransferLimits {
    /// About half a second of USB 2.0: the command and response of each piece
    /// cost well under 1 % of it, and a download never holds more in memory.
    static constexpr qsizetype kDefaultChunkBytes = 16 * 1024 * 1024;

    /// Files up to this size come in one GetObject; larger ones, and files of
    /// unknown size, in pieces (GetPartialObject).
    qsizetype wholeObjectBytes = kDefaultChunkBytes;
    /// The most one piece asks for.
    qsizetype chunkBytes = kDefaultChunkBytes;
};

#include <expected>
#include <map>
#include <memory>
#include <utility>
#include <vector>

/// The files on a camera, read with the standard PTP operations
/// (GetStorageIDs, GetObjectHandles, GetObjectInfo, GetThumb, GetObject,
/// GetPartialObject, DeleteObject). Each operation is a transaction of its own on the camera's
/// transport, so tethering commands take their turns in between. Object
/// infos are kept, so a second reading asks only for new handles.
///
/// Blocking: runs on the device's worker, one call at a time.
class PTPCatalogue {
public:
    explicit PTPCatalogue(std::shared_ptr<PTPSession> session);

    /// Every file (folders left out) on every storage with a card in it.
    std::expected<std::vector<CameraFile>, CameraDeviceError> readAll();
    /// One object's entry; none for a folder.
    std::expected<std::optional<CameraFile>, CameraDeviceError> read(std::uint32_t handle);
    /// Drops what is kept of an object (or of every object of a storage).
    void forget(std::uint32_t handle);
    void forgetStorage(std::uint32_t storageId);

    std::expected<QByteArray, CameraDeviceError> thumbnail(const CameraFile& file);
    /// Appends the file's bytes to `into`, one piece in memory at a time (see
    /// `ObjectTransferLimits`). Fails when the count differs from the size the
    /// camera gave for the file; `into` then holds a part and must not be kept.
    std::expected<void, CameraDeviceError> copyObject(
        const CameraFile& file, PendingFile& into, const ObjectTransferLimits& limits);
    /// The camera's answer code when it refuses, as an error of kind `refused`.
    std::expected<void, CameraDeviceError> remove(const CameraFile& file);

private:
    std::expected<QByteArray, CameraDeviceError> data(
        std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, const QString& what);
    std::expected<void, CameraDeviceError> copyInPieces(
        const CameraFile& file, PendingFile& into, qsizetype chunkBytes);
    std::expected<std::vector<std::uint32_t>, CameraDeviceError> list(
        std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, const QString& what);

    std::shared_ptr<PTPSession> m_session;
    /// Object infos by handle; folders are kept too, as none.
    std::map<std::uint32_t, std::optional<CameraFile>> m_known;
};
