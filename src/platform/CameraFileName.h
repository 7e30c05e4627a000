#pragma once

#include <QString>

/// Turns file names that come from a device into names that are safe to
/// use inside a folder of ours.
namespace CameraFileName {

/// One path component: what follows the last '/' or '\', without control
/// characters, half characters (unpaired surrogates) replaced, without
/// leading dots (no hidden files, never "." or ".."), trimmed, at most 200
/// bytes of UTF-8; "Untitled" when nothing is left.
QString safeBaseName(const QString& name);

/// `name` in `folder` when nothing is there yet, else the first free
/// "stem-1.ext", "stem-2.ext", ... beside it.
QString unusedName(const QString& folder, const QString& name);

} // namespace CameraFileName
