#pragma once

#include <QString>
#include <QStringList>

#include <expected>
#include <optional>
#include <system_error>

/// A failed file-system operation: the path and the system's error.
struct FileSystemError {
    QString path;
    std::error_code code;

    QString message() const;
};

namespace FileSystem {

/// Creates a folder with every missing parent when nothing exists at `path`;
/// does nothing when anything (folder or file) is already there.
std::expected<void, FileSystemError> ensureDirectory(const QString& path);

/// Removes what is at `path` (a folder with all it holds; a symbolic link
/// itself, never what it points to); does nothing when nothing is there.
std::expected<void, FileSystemError> safeDelete(const QString& path);

/// True only for an existing folder (or a link to one); false when missing or unreadable.
bool isExistingDirectory(const QString& path);

/// The names of the immediate entries of a folder, hidden ones too, in no
/// particular order; the system's error when it cannot be listed (missing, a
/// file, no permission).
std::expected<QStringList, FileSystemError> entryNames(const QString& folder);

/// The size in bytes of what is at `path`; none when it is missing or unreadable.
std::optional<qint64> fileSize(const QString& path);

/// Why no file can be written in `folder` now, as the system's error: also
/// `no_space_on_device` when its disk has fewer than `needed` bytes left.
/// None when one can, or when the folder does not exist yet (whoever writes
/// there makes it). Tried by making a file there and dropping it at once.
std::optional<std::error_code> writeProblem(const QString& folder, qint64 needed = 1);

/// A write of `needed` bytes in `folder` that just failed, with the reason
/// `writeProblem` finds now (an I/O error when it finds none).
FileSystemError writeFailure(const QString& folder, qint64 needed = 1);

} // namespace FileSystem
