#include "camera/ScratchFolder.h"

#include "ptp/PtpFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <algorithm>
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
        if (entry.suffix().compare(QLatin1String("jpg"), Qt::CaseInsensitive) == 0 && entry.isFile() && !entry.isSymLink())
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

std::expected<QString, QString> ScratchFolder::saveUnique(
    const QString& folder, const QString& baseName, const QString& extension, const QByteArray& bytes)
{
    // Created with O_EXCL and mode 0600: a planted file or link is never written through.
    QTemporaryFile temp(folder + QStringLiteral("/.") + baseName + QStringLiteral(".XXXXXX"));
    if (!temp.open())
        return std::unexpected(QStringLiteral("cannot create a file in %1: %2").arg(folder, temp.errorString()));
    if (temp.write(bytes) != bytes.size() || !temp.flush())
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(temp.fileName(), temp.errorString()));
    if (::fdatasync(temp.handle()) != 0)
        return std::unexpected(QStringLiteral("cannot write %1: %2").arg(temp.fileName(), systemError(errno)));

    const QByteArray from = QFile::encodeName(temp.fileName());
    constexpr int kMaxSuffix = 10000;
    for (int n = 1; n <= kMaxSuffix; ++n) {
        const QString name = baseName + (n == 1 ? QString() : QLatin1Char('-') + QString::number(n)) + QLatin1Char('.') + extension;
        const QString target = folder + QLatin1Char('/') + name;
        if (renameWithoutReplacing(from, QFile::encodeName(target))) {
            temp.setAutoRemove(false);
            syncFolder(folder);
            return target;
        }
        if (errno != EEXIST)
            return std::unexpected(QStringLiteral("cannot save %1: %2").arg(target, systemError(errno)));
    }
    return std::unexpected(QStringLiteral("cannot save %1 in %2: every name is taken").arg(baseName, folder));
}
