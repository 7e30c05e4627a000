#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <expected>
#include <optional>

/// Writes whole files so that readers see either the old content or the new,
/// never a part: the bytes go to a hidden temporary file in the same folder,
/// reach the disk, and are then renamed over the target.
namespace AtomicFile {

/// The mode open(2) gives a new file: 0666 less the process's umask (0644
/// under the usual 022; 0600 in the program, which makes its umask 077).
QFileDevice::Permissions usualPermissions();
/// For files that hold customer data: 0600, whatever the umask.
inline constexpr QFileDevice::Permissions kPrivatePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// Replaces (or creates) `path` with `bytes`, the new file having
/// `permissions` (by default `usualPermissions()`). The folder must exist. On
/// failure the previous file is untouched and the error names the path.
std::expected<void, QString> write(
    const QString& path, const QByteArray& bytes, std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace AtomicFile
