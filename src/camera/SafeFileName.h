#pragma once

#include <QString>

/// File names that come from a camera are outside input: before one touches a
/// path it is reduced to a plain base name.
namespace SafeFileName {

/// The last path component of `name` with control characters removed,
/// at most 255 bytes of UTF-8; `fallback` when nothing usable is left
/// ("", ".", "..").
QString baseName(const QString& name, const QString& fallback = QStringLiteral("Untitled"));

} // namespace SafeFileName
