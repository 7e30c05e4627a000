#include "camera/ScratchFolder.h"

#include "ptp/PTPFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Makes a finished rename survive a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Renames `from` to `to` only when nothing is at `to`; errno as the system sets it.
bool renameWithoutReplacing(const QByteArray& from, const QByteArray& to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // File systems without the no-replace rename: a hard link fails the same way on an existing name.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
}

} // namespace

ScratchFolder::ScratchFolder(QString path)
    : m_path(std::move(path))
{
}

QStringList ScratchFolder::list() const
{
    QStringList files;
    // Without QDir::Hidden dot-files are skipped; NoSymLinks keeps links out whatever they point to.
    const QDir dir(m_path);
    for (const QFileInfo& entry : dir.entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot, QDir::Unsorted)) {
        if (isOwnedName(entry.fileName()) && entry.isFile() && !entry.isSymLink())
            files.append(entry.absoluteFilePath());
    }
    return files;
}

QStringList ScratchFolder::listNewestFirst() const
{
    return newestFirst(list());
}

QStringList ScratchFolder::newestFirst(QStringList files)
{
    // Each date is read once; the folder normally holds only a few files, but need not.
    struct Dated {
        QDateTime date;
        QDateTime modified;
        QString file;
    };
    std::vector<Dated> dated;
    dated.reserve(files.size());
    for (QString& file : files) {
        const QFileInfo info(file);
        const QDateTime modified = info.lastModified();
        const QDateTime born = info.birthTime();
        dated.push_back({born.isValid() ? born : modified, modified, std::move(file)});
    }
    // Birth times are kept to the millisecond: files made together are told apart by their modification.
    std::stable_sort(dated.begin(), dated.end(), [](const Dated& a, const Dated& b) {
        if (a.date.isValid() != b.date.isValid())
            return a.date.isValid();
        if (a.date != b.date)
            return a.date > b.date;
        return a.modified > b.modified;
    });
    QStringList out;
    out.reserve(qsizetype(dated.size()));
    for (Dated& entry : dated)
        out.append(std::move(entry.file));
    return out;
}

bool ScratchFolder::remove(const QString& file)
{
    return QFile::remove(file);
}

QString ScratchFolder::tetheredBaseName(const QDateTime& time, std::uint32_t handle)
{
    return QStringLiteral("IMG_") + time.toString(QStringLiteral("yyyyMMdd_HHmmss")) + QLatin1Char('_') + ptpHex8(handle);
}

bool ScratchFolder::isOwnedName(const QString& fileName)
{
    static const QStringList owned{QStringLiteral("jpg"), QStringLiteral("cr2"), QStringLiteral("cr3"), QStringLiteral("bin")};
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && owned.contains(fileName.sliced(dot + 1), Qt::CaseInsensitive);
}

QString ScratchFolder::extensionFor(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xD8\xFF"))
        return QStringLiteral("jpg");
    if (bytes.startsWith("II*\0") && bytes.mid(8, 2) == "CR")
        return QStringLiteral("cr2");
    if (bytes.mid(4, 8) == "ftypcrx ")
        return QStringLiteral("cr3");
    return QStringLiteral("bin");
}

namespace {

// Writes all of `bytes` to `fd` and flushes them to disk; errno tells why not.
bool writeDurably(int fd, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = EIO;
            return false;
        }
        written += n;
    }
    return ::fdatasync(fd) == 0;
}

QString candidateName(const QString& baseName, const QString& extension, int n)
{
    return baseName + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) + QLatin1Char('.') + extension;
}

constexpr int kMaxSuffix = 10000;

} // namespace

std::expected<QString, QString> ScratchFolder::saveUnique(
    const QString& folder, const QString& baseName, const QString& extension, const QByteArray& bytes)
{
    const QByteArray folderPath = QFile::encodeName(folder);
    // An unnamed file in the folder: nobody sees it, and nothing is left after a crash,
    // until it is linked under its name, which fails rather than replace a file.
    const int fd = ::open(folderPath.constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)
            return saveThroughTemporaryName(folder, baseName, extension, bytes);
        return std::unexpected(QStringLiteral("cannot create a file in %1: %2").arg(folder, systemError(errno)));
    }
    if (!writeDurably(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        return std::unexpected(QStringLiteral("cannot write into %1: %2").arg(folder, systemError(error)));
    }
    const QByteArray self = "/proc/self/fd/" + QByteArray::number(fd);
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString target = folder + QLatin1Char('/') + candidateName(baseName, extension, n);
        if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(target).constData(), AT_SYMLINK_FOLLOW) == 0) {
            ::close(fd);
            syncFolder(folder);
            return target;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::close(fd);
            return std::unexpected(QStringLiteral("cannot save %1: %2").arg(target, systemError(error)));
        }
    }
    ::close(fd);
    return std::unexpected(QStringLiteral("cannot save %1 in %2: every name is taken").arg(baseName, folder));
}

std::expected<QString, QString> ScratchFolder::saveThroughTemporaryName(
    const QString& folder, const QString& baseName, const QString& extension, const QByteArray& bytes)
{
    // A hidden temporary name of this process, created with O_EXCL and without
    // following links: a planted file or link is never written through.
    static std::atomic<unsigned> counter{0};
    const QString temporary = folder + QStringLiteral("/.") + baseName + QLatin1Char('.') + QString::number(::getpid())
        + QLatin1Char('.') + QString::number(counter.fetch_add(1)) + QStringLiteral(".part");
    const QByteArray from = QFile::encodeName(temporary);
    const int fd = ::open(from.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::unexpected(QStringLiteral("cannot create a file in %1: %2").arg(folder, systemError(errno)));
    if (!writeDurably(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        ::unlink(from.constData());
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(temporary, systemError(error)));
    }
    ::close(fd);
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString target = folder + QLatin1Char('/') + candidateName(baseName, extension, n);
        if (renameWithoutReplacing(from, QFile::encodeName(target))) {
            syncFolder(folder);
            return target;
        }
        if (errno != EEXIST) {
            const int error = errno;
            ::unlink(from.constData());
            return std::unexpected(QStringLiteral("cannot save %1: %2").arg(target, systemError(error)));
        }
    }
    ::unlink(from.constData());
    return std::unexpected(QStringLiteral("cannot save %1 in %2: every name is taken").arg(baseName, folder));
}
