#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <expected>

/// Writes whole files so that readers see either the old content or the new,
/// never a part: the bytes go to a hidden temporary file in the same folder,
/// reach the disk, and are then renamed over the target.
namespace AtomicFile {

/// The usual mode of a new file: 0644.
inline constexpr QFileDevice::Permissions kSharedPermissions
    = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
/// For files that hold customer data: 0600.
inline constexpr QFileDevice::Permissions kPrivatePermissions = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

/// Replaces (or creates) `path` with `bytes`, the new file having
/// `permissions`. The folder must exist. On failure the previous file is
/// untouched and the error names the path.
std::expected<void, QString> write(
    const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions = kSharedPermissions);

} // namespace AtomicFile
