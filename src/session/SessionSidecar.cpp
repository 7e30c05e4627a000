#include "session/SessionSidecar.h"

#include "foundation/AtomicFile.h"
#include "foundation/Log.h"
#include "foundation/PropertyList.h"
#include "session/CaptureSessionStore.h"

namespace SessionSidecar {

std::optional<QVariantMap> read(const QString& photoPath)
{
    const auto root = PropertyList::readFile(CaptureSessionStore::sidecarPath(photoPath));
    if (!root || root->typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return root->toMap();
}

bool write(const QString& photoPath, const QVariantMap& fields)
{
    const auto bytes = PropertyList::encode(fields, PropertyList::Format::xml);
    if (!bytes) {
        Log::shared().error("capture", QStringLiteral("sidecar of %1 not encoded: %2").arg(photoPath, bytes.error()));
        return false;
    }
    // The sidecar carries the upload key: private to the operator.
    const auto written
        = AtomicFile::write(CaptureSessionStore::sidecarPath(photoPath), *bytes, AtomicFile::kPrivatePermissions);
    if (!written) {
        Log::shared().error("capture", QStringLiteral("sidecar not written: %1").arg(written.error()));
        return false;
    }
    return true;
}

} // namespace SessionSidecar
