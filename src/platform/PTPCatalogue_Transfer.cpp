// The bytes of one file: in one GetObject, or piece by piece with GetPartialObject.
#include "platform/PTPCatalogue.h"

#include "foundation/PendingFile.h"
#include "ptp/PTPOpcode.h"
#include "ptp/PTPResponse.h"

#include <algorithm>
#include <limits>

namespace {

/// GetPartialObject's offset is one 32-bit word: no piece can start further in.
constexpr qint64 kMaxOffset = std::numeric_limits<std::uint32_t>::max();

CameraDeviceError ioError(const QString& message)
{
    return CameraDeviceError{CameraDeviceError::Kind::io, message, 0};
}

CameraDeviceError writeFailed(const FileSystemError& error)
{
    return CameraDeviceError{CameraDeviceError::Kind::fileSystem, error.message(), 0};
}

CameraDeviceError sizeMismatch(const CameraFile& file, qint64 received)
{
    return ioError(QStringLiteral("The camera sent %1 bytes of %2, which has %3.")
                       .arg(received)
                       .arg(file.name)
                       .arg(file.fileSize));
}

} // namespace

std::expected<void, CameraDeviceError> PTPCatalogue::copyObject(
    const CameraFile& file, PendingFile& into, const ObjectTransferLimits& limits)
{
    const auto transport = m_session->camera();
    if (!transport)
        return std::unexpected(CameraDeviceError::gone());
    const qsizetype bound = transport->maxDataInBytes();
    const qint64 wholeBytes = std::min(limits.wholeObjectBytes, bound);
    const qint64 size = qint64(file.fileSize);
    if (!file.fileSizeKnown || size > wholeBytes) {
        auto copied = copyInPieces(file, into, std::max<qsizetype>(1, std::min(limits.chunkBytes, bound)));
        // A device that sends no pieces gets one GetObject, when the file fits in one transfer.
        if (copied || copied.error().responseCode != PTPResponse::operationNotSupported || into.size() != 0)
            return copied;
        if (!file.fileSizeKnown || size > bound)
            return std::unexpected(
                ioError(QStringLiteral("The camera cannot send %1 in pieces, and it is too large for one transfer.")
                            .arg(file.name)));
    }
    auto bytes = data(PTPOpcode::getObject, {file.handle}, QStringLiteral("the file %1").arg(file.name));
    if (!bytes)
        return std::unexpected(bytes.error());
    if (file.fileSizeKnown && bytes->size() != size)
        return std::unexpected(sizeMismatch(file, bytes->size()));
    if (auto written = into.append(*bytes); !written)
        return std::unexpected(writeFailed(written.error()));
    return {};
}

std::expected<void, CameraDeviceError> PTPCatalogue::copyInPieces(
    const CameraFile& file, PendingFile& into, qsizetype chunkBytes)
{
    const QString what = QStringLiteral("the file %1").arg(file.name);
    const qint64 size = qint64(file.fileSize);
    qint64 offset = 0;
    for (;;) {
        const qint64 wanted = file.fileSizeKnown ? std::min<qint64>(chunkBytes, size - offset) : chunkBytes;
        if (wanted <= 0)
            return {};
        if (offset > kMaxOffset)
            return std::unexpected(
                ioError(QStringLiteral("%1 is larger than the camera can send in pieces.").arg(file.name)));
        auto piece = data(PTPOpcode::getPartialObject,
            {file.handle, static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(wanted)}, what);
        if (!piece) {
            // Past the end of a file of unknown size a camera may refuse the offset instead of sending nothing.
            if (!file.fileSizeKnown && offset > 0 && piece.error().responseCode == PTPResponse::invalidParameter)
                return {};
            return std::unexpected(piece.error());
        }
        if (piece->size() > wanted)
            return std::unexpected(
                ioError(QStringLiteral("The camera sent more of %1 than was asked for.").arg(file.name)));
        if (auto written = into.append(*piece); !written)
            return std::unexpected(writeFailed(written.error()));
        offset += piece->size();
        if (piece->size() < wanted) {
            // A short piece ends a file of unknown size; one of known size must be whole.
            if (file.fileSizeKnown)
                return std::unexpected(sizeMismatch(file, offset));
            return {};
        }
    }
}
