/*
 * Wraps file-system calls so that failures come back as values holding the caller's path and the
 * system's error. writeProblem learns by trial whether a folder takes a new file, then checks the
 * room left. writeFailure asks it after a failed write, so the reason describes the folder at that
 * later moment.
 */
#include "foundation/FileSystem.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/statvfs.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& path)
{
    return fs::path(path.toStdU16String());
}

} // namespace

QString FileSystemError::message() const
{
    return QStringLiteral("%1: %2").arg(path, QString::fromLocal8Bit(code.message()));
}

namespace FileSystem {

std::expected<void, FileSystemError> ensureDirectory(const QString& path)
{
    std::error_code ec;
    const fs::path target = toPath(path);
    // A lookup that fails also gives false; create_directories then sets ec afresh, and only its
    // error is reported.
    if (fs::exists(target, ec))
        return {};
    fs::create_directories(target, ec);
    if (ec)
        return std::unexpected(FileSystemError{path, ec});
    return {};
}

std::expected<void, FileSystemError> safeDelete(const QString& path)
{
    std::error_code ec;
    const fs::path target = toPath(path);
    // symlink_status: a link (even a dangling one) is itself something to remove.
    if (!fs::exists(fs::symlink_status(target, ec)))
        return {};
    // An error partway leaves the tree partly removed.
    fs::remove_all(target, ec);
    if (ec)
        return std::unexpected(FileSystemError{path, ec});
    return {};
}

bool isExistingDirectory(const QString& path)
{
    return QFileInfo(path).isDir();
}

std::expected<QStringList, FileSystemError> entryNames(const QString& folder)
{
    std::error_code ec;
    fs::directory_iterator it(toPath(folder), ec);
    QStringList names;
    // A failed open or increment sets ec and ends the loop; the names read so far are then dropped
    // for the error.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec))
        names << QString::fromStdU16String(it->path().filename().u16string());
    if (ec)
        return std::unexpected(FileSystemError{folder, ec});
    return names;
}

std::optional<qint64> fileSize(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    return info.size();
}

std::optional<std::error_code> writeProblem(const QString& folder, qint64 needed)
{
    const QByteArray path = QFile::encodeName(folder);
    // O_TMPFILE makes a file without a name that vanishes when its descriptor closes, so listings
    // of the folder never show it.
    int fd = ::open(path.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files here: a hidden name of this process, gone at once.
        const QByteArray probe
            = QFile::encodeName(folder + QStringLiteral("/.quorvex-probe-") + QString::number(::getpid()));
        // O_EXCL fails on a name already present, so the unlink below removes only a file made
        // here.
        fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0)
            ::unlink(probe.constData());
    }
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        return std::error_code(errno, std::generic_category());
    }
    ::close(fd);
    // A file without bytes fits on a full disk; nothing else does.
    struct statvfs space { };
    // With 2 free blocks of 4096, a need of 8192 passes and 8193 does not. A need of zero or less
    // still asks for one byte. File systems that report no blocks at all are not judged by their
    // room.
    if (::statvfs(path.constData(), &space) == 0 && space.f_blocks > 0
        && qint64(space.f_bavail) * qint64(space.f_frsize) < std::max<qint64>(needed, 1))
        return std::make_error_code(std::errc::no_space_on_device);
    return std::nullopt;
}

FileSystemError writeFailure(const QString& folder, qint64 needed)
{
    return FileSystemError{folder, writeProblem(folder, needed).value_or(std::make_error_code(std::errc::io_error))};
}

} // namespace FileSystem
