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
/// Nothing half-written is left under any name when the program dies meanwhile.
bool write(const QString& photoPath, const QVariantMap& fields);

enum class Created { created, taken, failed };
/// Writes a new sidecar, on disk before it returns; `taken` (nothing
/// written) when the name holds one already.
Created create(const QString& photoPath, const QVariantMap& fields);

} // namespace SessionSidecar
