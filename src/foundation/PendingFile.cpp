/*
 * Writes a file out of sight and gives it its final name only once its bytes are flushed, so that
 * name doesn't show a half-written file. The data sits in an unnamed file or, where that isn't
 * supported, under a hidden name in the same folder. A caller creates, appends and then commits;
 * destroying the object before a successful commit drops the data. A descriptor of -1 marks an
 * object that owns nothing, as after a move, discard or commit.
 */
#include "foundation/PendingFile.h"

#include <QFile>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

FileSystemError systemError(const QString& path, int error)
{
    return FileSystemError{path, std::error_code(error, std::generic_category())};
}

// A hidden name next to the final ones that no other writer uses.
QString hiddenName(const QString& folder)
{
    // The process id separates processes and the atomic counter separates threads: process 1234
    // starts with .pending-1234-0.part.
    static std::atomic<unsigned> counter{0};
    return folder + QStringLiteral("/.pending-") + QString::number(::getpid()) + QLatin1Char('-')
        + QString::number(counter.fetch_add(1)) + QStringLiteral(".part");
}

// Makes a finished rename or link survive a power cut.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

std::expected<PendingFile, FileSystemError> PendingFile::create(const QString& folder, Storage storage)
{
    if (storage == Storage::unnamedIfPossible) {
        const int fd = ::open(QFile::encodeName(folder).constData(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd >= 0)
            return PendingFile(folder, fd, QString());
        // These errors say that unnamed files aren't supported here, so the named way is tried;
        // others, such as a missing folder, are reported.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return std::unexpected(systemError(folder, errno));
    }
    // Created exclusively and without following links: a planted file or link is never written through.
    for (;;) {
        // A name left by an earlier process with the same id gives EEXIST, and the next round
        // takes the next number.
        const QString temporary = hiddenName(folder);
        const int named = ::open(
            QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (named >= 0)
            return PendingFile(folder, named, temporary);
        if (errno != EEXIST)
            return std::unexpected(systemError(folder, errno));
    }
}

PendingFile::PendingFile(QString folder, int fd, QString temporaryPath)
    : m_folder(std::move(folder))
    , m_fd(fd)
    , m_temporaryPath(std::move(temporaryPath))
{
}

// The source is left with -1, so its destructor neither closes the descriptor nor unlinks the file
// now owned here.
PendingFile::PendingFile(PendingFile&& other) noexcept
    : m_folder(std::move(other.m_folder))
    , m_fd(std::exchange(other.m_fd, -1))
    , m_temporaryPath(std::move(other.m_temporaryPath))
    , m_size(std::exchange(other.m_size, 0))
{
}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept
{
    if (this != &other) {
        // The file held so far is dropped first, or its descriptor and hidden name would leak.
        discard();
        m_folder = std::move(other.m_folder);
        m_fd = std::exchange(other.m_fd, -1);
        m_temporaryPath = std::move(other.m_temporaryPath);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

PendingFile::~PendingFile()
{
    discard();
}

void PendingFile::discard()
{
    if (m_fd < 0)
        return;
    ::close(m_fd);
    m_fd = -1;
    // An unnamed file vanishes with its last descriptor; a named one has to be unlinked.
    if (!m_temporaryPath.isEmpty())
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
    m_temporaryPath.clear();
}

void PendingFile::startWriteback()
{
    // Only advice: where the file system cannot, the commit's flush does it all.
    if (m_fd >= 0)
        ::sync_file_range(m_fd, 0, 0, SYNC_FILE_RANGE_WRITE);
}

std::expected<void, FileSystemError> PendingFile::append(QByteArrayView bytes)
{
    if (m_fd < 0)
        return std::unexpected(systemError(m_folder, EBADF));
    // write may take fewer bytes than asked: 4096 out of 10000 leave 5904 for the next round.
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(m_fd, bytes.data() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        // A zero return sets no errno, so EIO is reported for it. Bytes written before a failure
        // stay in the file and in m_size.
        if (n <= 0)
            return std::unexpected(systemError(m_folder, n == 0 ? EIO : errno));
        written += n;
        m_size += n;
    }
    return {};
}

std::expected<void, FileSystemError> PendingFile::commit(const QString& path, IfExists ifExists)
{
    if (m_fd < 0)
        return std::unexpected(systemError(path, EBADF));
    // Flushed before naming, or a power cut could leave the final name on incomplete data. After a
    // failure the object still owns its file, and discard drops it.
    if (::fdatasync(m_fd) != 0)
        return std::unexpected(systemError(path, errno));
    const QByteArray target = QFile::encodeName(path);

    if (m_temporaryPath.isEmpty()) {
        // An unnamed file can still be linked through its entry in /proc; AT_SYMLINK_FOLLOW leads
        // from there to the open file itself.
        const QByteArray self = "/proc/self/fd/" + QByteArray::number(m_fd);
        if (ifExists == IfExists::fail) {
            // A link never replaces a name: a taken one fails with EEXIST.
            if (::linkat(AT_FDCWD, self.constData(), AT_FDCWD, target.constData(), AT_SYMLINK_FOLLOW) != 0)
                return std::unexpected(systemError(path, errno));
        } else {
            // A link cannot replace, a rename can: linked under a hidden name first.
            QString hidden;
            for (;;) {
                hidden = hiddenName(m_folder);
                if (::linkat(
                        AT_FDCWD, self.constData(), AT_FDCWD, QFile::encodeName(hidden).constData(), AT_SYMLINK_FOLLOW)
                    == 0)
                    break;
                if (errno != EEXIST)
                    return std::unexpected(systemError(path, errno));
            }
            if (::rename(QFile::encodeName(hidden).constData(), target.constData()) != 0) {
                // Kept before the unlink, which may overwrite errno.
                const int error = errno;
                ::unlink(QFile::encodeName(hidden).constData());
                return std::unexpected(systemError(path, error));
            }
        }
    } else {
        const QByteArray from = QFile::encodeName(m_temporaryPath);
        int result = 0;
        if (ifExists == IfExists::replace) {
            result = ::rename(from.constData(), target.constData());
        } else {
            result = ::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
            // File systems without the no-replace rename: a hard link fails the same way on a taken name.
            if (result != 0 && (errno == EINVAL || errno == ENOSYS)) {
                // Until the unlink both names lead to the same file.
                result = ::link(from.constData(), target.constData());
                if (result == 0)
                    ::unlink(from.constData());
            }
        }
        if (result != 0)
            return std::unexpected(systemError(path, errno));
        m_temporaryPath.clear();
    }
    ::close(m_fd);
    // From here append and commit answer EBADF and the destructor does nothing.
    m_fd = -1;
    // This flushes the folder given to create, so the new name is secured when path lies directly
    // in it.
    syncFolder(m_folder);
    return {};
}
