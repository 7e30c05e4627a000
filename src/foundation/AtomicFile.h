#pragma once

#include <QByteArray>
#include <QString>

#include <expected>

/// Writes whole files so that readers see either the old content or the new,
/// never a part: the bytes go to a hidden temporary file in the same folder,
/// reach the disk, and are then renamed over the target.
namespace AtomicFile {

/// Replaces (or creates) `path` with `bytes`. The folder must exist. On
/// failure the previous file is untouched and the error names the path.
std::expected<void, QString> write(const QString& path, const QByteArray& bytes);

} // namespace AtomicFile
