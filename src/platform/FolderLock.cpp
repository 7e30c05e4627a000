/*
 * Takes an exclusive flock on a folder by trying without blocking and sleeping between tries until
 * the deadline. The descriptor is opened on the first try and kept when the lock is held
 * elsewhere, so a later call goes straight to the lock. Closing it in the destructor releases the
 * lock.
 */
#include "platform/FolderLock.h"

#include "foundation/FileSystem.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

constexpr std::chrono::milliseconds kPollInterval{50};

QString reason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

FolderLock::FolderLock(QString folder)
    : m_folder(std::move(folder))
{
}

FolderLock::~FolderLock()
{
    if (m_fd >= 0)
        ::close(m_fd); // lets go of the lock
}

FolderLock::Outcome FolderLock::tryLock(std::chrono::milliseconds wait)
{
    if (m_held)
        return Outcome::taken;
    if (m_fd < 0) {
        if (const auto made = FileSystem::ensureDirectory(m_folder); !made) {
            m_problem = made.error().message();
            return Outcome::unavailable;
        }
        // Not passed on to programs this one starts: the lock ends with this process.
        m_fd = ::open(QFile::encodeName(m_folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (m_fd < 0) {
            m_problem = QStringLiteral("%1: %2").arg(m_folder, reason(errno));
            return Outcome::unavailable;
        }
    }
    const QDeadlineTimer deadline(wait);
    for (;;) {
        if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
            m_held = true;
            m_problem.clear();
            return Outcome::taken;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            m_problem = QStringLiteral("%1: %2").arg(m_folder, reason(errno));
            return Outcome::unavailable;
        }
        // Checked after a try, so a wait of 0 still tries once.
        if (deadline.hasExpired())
            return Outcome::heldElsewhere;
        // Sleeps no longer than the time left: a wait of 120 ms gives pauses of about 50, 50 and
        // 20, then a last try.
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kPollInterval.count(), deadline.remainingTime())));
    }
}
