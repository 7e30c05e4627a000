/*
 * Stores a dictionary of fields as an XML property list at the sidecar path derived from a photo's
 * path, and reads it back. Both writers encode the whole dictionary in memory first, so an
 * encoding failure leaves the disk untouched, then hand the bytes to one commit step. They differ
 * in whether an existing sidecar is replaced or stops the call.
 */
#include "session/SessionSidecar.h"

#include "foundation/Log.h"
#include "foundation/PendingFile.h"
#include "foundation/PropertyList.h"
#include "session/CaptureSessionStore.h"

#include <QFileInfo>

namespace SessionSidecar {

namespace {

// An unnamed file that gets its name in one step: a sidecar is there whole or not at all.
std::expected<void, FileSystemError> commit(
    const QString& photoPath, const QByteArray& bytes, PendingFile::IfExists ifExists)
{
    // An unnamed file can be given a name only within its own file system, so it starts in the
    // photo's directory, where the sidecar belongs.
    auto pending = PendingFile::create(QFileInfo(photoPath).absolutePath());
    if (!pending)
        return std::unexpected(pending.error());
    if (auto appended = pending->append(bytes); !appended)
        return std::unexpected(appended.error());
    return pending->commit(CaptureSessionStore::sidecarPath(photoPath), ifExists);
}

std::optional<QByteArray> encoded(const QString& photoPath, const QVariantMap& fields)
{
    auto bytes = PropertyList::encode(fields, PropertyList::Format::xml);
    if (!bytes) {
        Log::shared().error("capture", QStringLiteral("sidecar of %1 not encoded: %2").arg(photoPath, bytes.error()));
        return std::nullopt;
    }
    return *bytes;
}

} // namespace

std::optional<QVariantMap> read(const QString& photoPath)
{
    const auto root = PropertyList::readFile(CaptureSessionStore::sidecarPath(photoPath));
    // The type is checked because toMap on another kind of value gives an empty map, which would
    // pass for a sidecar without fields.
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

bool write(const QString& photoPath, const QVariantMap& fields)
{
    const auto bytes = encoded(photoPath, fields);
    if (!bytes)
        return false;
    // The sidecar carries the upload key: private to the operator (a pending file is 0600).
    if (const auto written = commit(photoPath, *bytes, PendingFile::IfExists::replace); !written) {
        Log::shared().error("capture", QStringLiteral("sidecar not written: %1").arg(written.error().message()));
        return false;
    }
    return true;
}

Created create(const QString& photoPath, const QVariantMap& fields)
{
    const auto bytes = encoded(photoPath, fields);
    if (!bytes)
        return Created::failed;
    const auto written = commit(photoPath, *bytes, PendingFile::IfExists::fail);
    if (written)
        return Created::created;
    // A taken name is an answer, not an error, so it returns before the log line that other commit
    // failures reach.
    if (written.error().code == std::errc::file_exists)
        return Created::taken;
    Log::shared().error("capture", QStringLiteral("sidecar not written: %1").arg(written.error().message()));
    return Created::failed;
}

} // namespace SessionSidecar
