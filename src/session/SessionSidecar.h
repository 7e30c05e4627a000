#pragma once

#include <QString>
#include <QVariantMap>

#include <optional>

/// A session photo's property-list sidecar, "<photo>.jpg.plist" beside it.
namespace SessionSidecar {

/// Its dictionary; none when it is missing or no property-list dictionary.
std::optional<QVariantMap> read(const QString& photoPath);

/// Replaces it atomically as XML, private to the operator (it holds the
/// upload key); false, with the reason logged, when it could not be written.
bool write(const QString& photoPath, const QVariantMap& fields);

} // namespace SessionSidecar
