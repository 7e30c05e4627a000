#include "foundation/FileSystem.h"

#include <QFileInfo>

#include <filesystem>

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

} // namespace FileSystem
