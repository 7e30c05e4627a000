#include "platform/FolderLock.h"

#include <QDeadlineTimer>
#include <QDir>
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

} // namespace

FolderLock::FolderLock(QString folder, QString name)
    : m_folder(std::move(folder))
    , m_path(m_folder + QLatin1Char('/') + name)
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
        QDir().mkpath(m_folder);
        const QByteArray path = QFile::encodeName(m_path);
        // Not passed on to programs this one starts: the lock ends with this process.
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (m_fd < 0 && (errno == EROFS || errno == EACCES || errno == EPERM))
            m_fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC); // a lock needs no write
        if (m_fd < 0) {
            m_problem = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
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
            m_problem = QStringLiteral("%1: %2").arg(m_path, QString::fromLocal8Bit(std::strerror(errno)));
            return Outcome::unavailable;
        }
        if (deadline.hasExpired())
            return Outcome::heldElsewhere;
        QThread::msleep(static_cast<unsigned long>(std::min<qint64>(kPollInterval.count(), deadline.remainingTime())));
    }
}
