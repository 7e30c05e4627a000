#include "foundation/AtomicFile.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace AtomicFile {

QFileDevice::Permissions usualPermissions()
{
    // The kernel tells the umask without changing it (umask(2) would, for every thread at once).
    mode_t mask = 022;
    QFile status(QStringLiteral("/proc/self/status"));
    if (status.open(QIODevice::ReadOnly)) {
        for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine()) {
            if (line.startsWith("Umask:")) {
                bool ok = false;
                const uint value = line.mid(6).trimmed().toUInt(&ok, 8);
                if (ok)
                    mask = mode_t(value);
                break;
            }
        }
    }
    const mode_t mode = 0666 & ~mask;
    QFileDevice::Permissions permissions;
    const std::pair<mode_t, QFileDevice::Permission> bits[]
        = {{S_IRUSR, QFileDevice::ReadOwner}, {S_IWUSR, QFileDevice::WriteOwner}, {S_IRGRP, QFileDevice::ReadGroup},
            {S_IWGRP, QFileDevice::WriteGroup}, {S_IROTH, QFileDevice::ReadOther}, {S_IWOTH, QFileDevice::WriteOther}};
    for (const auto& [bit, permission] : bits) {
        if (mode & bit)
            permissions |= permission;
    }
    return permissions;
}

std::expected<void, QString> write(
    const QString& path, const QByteArray& bytes, std::optional<QFileDevice::Permissions> permissions)
{
    const QFileInfo target(path);
    // Hidden, so folder listings that skip dot-files never see a half-written file.
    QTemporaryFile temp(target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return std::unexpected(QStringLiteral("cannot create a file next to %1: %2").arg(path, temp.errorString()));
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(path, temp.errorString()));
    if (::fdatasync(temp.handle()) != 0)
        return std::unexpected(
            QStringLiteral("cannot write %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    // QTemporaryFile's mode is 0600 until here, so a private file is never readable by others.
    if (!temp.setPermissions(permissions.value_or(usualPermissions())))
        return std::unexpected(QStringLiteral("cannot set the mode of %1: %2").arg(path, temp.errorString()));
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return std::unexpected(
            QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
    return {};
}

} // namespace AtomicFile
