#include "foundation/AtomicFile.h"

#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace AtomicFile {

std::expected<void, QString> write(const QString& path, const QByteArray& bytes, QFileDevice::Permissions permissions)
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
    if (!temp.setPermissions(permissions))
        return std::unexpected(QStringLiteral("cannot set the mode of %1: %2").arg(path, temp.errorString()));
    // rename(2) replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temp.fileName()).constData(), QFile::encodeName(path).constData()) != 0)
        return std::unexpected(
            QStringLiteral("cannot replace %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    temp.setAutoRemove(false);
    return {};
}

} // namespace AtomicFile
