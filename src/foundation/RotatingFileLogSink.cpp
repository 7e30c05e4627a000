/*
 * Formats log entries on the caller's thread and queues them as tasks for one worker thread, which
 * appends them to the current file and shifts the files along when it is full. The mutex guards
 * only the queue and the stop flag; descriptor, size and sync mark are the worker's own and need
 * no lock. Clearing and flushing use the same queue and block the caller, so they come after the
 * lines queued before them.
 */
#include "foundation/RotatingFileLogSink.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool writeAll(int fd, const char* data, size_t size)
{
    // write() may take only part of the data, so the loop moves on by what was taken, and EINTR is
    // retried. On failure errno is left for the caller to report.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

void reportWriteFailure(int error)
{
    std::fprintf(stdout, "⚠️ RotatingFileLogSink write failed: %s\n", std::strerror(error));
    std::fflush(stdout);
}

} // namespace

RotatingFileLogSink::RotatingFileLogSink(QString folder, std::int64_t maxFileSize, int maxFiles)
    : m_folder(std::move(folder))
    , m_maxFileSize(maxFileSize)
    , m_maxFiles(std::max(maxFiles, 2))
{
    QDir().mkpath(m_folder);
    openCurrent();
    // Started last, so the first file is opened before the worker can touch the descriptor.
    m_thread = std::thread([this] { run(); });
}

RotatingFileLogSink::~RotatingFileLogSink()
{
    {
        // Set under the mutex, so the worker can't miss the wake-up between testing its condition
        // and going to sleep.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join(); // the thread drains what is queued first: no line is dropped
    closeCurrent();
}

QString RotatingFileLogSink::pathForIndex(int index) const
{
    return m_folder + QStringLiteral("/app-") + QString::number(index) + QStringLiteral(".log");
}

QString RotatingFileLogSink::currentPath() const
{
    return pathForIndex(0);
}

void RotatingFileLogSink::write(const LogEntry& entry)
{
    QByteArray line = entry.formattedLine();
    enqueue([this, line = std::move(line)] { appendLine(line); });
}

void RotatingFileLogSink::enqueue(Task task)
{
    {
        std::lock_guard lock(m_mutex);
        m_tasks.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void RotatingFileLogSink::runAndWait(Task task)
{
    // On the worker itself a wait would never end: the queued task could run only after the
    // present one returns.
    if (std::this_thread::get_id() == m_thread.get_id()) {
        task();
        return;
    }
    std::promise<void> done;
    auto finished = done.get_future();
    enqueue([&] {
        task();
        done.set_value();
    });
    finished.wait();
}

void RotatingFileLogSink::run()
{
    std::deque<Task> batch;
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_tasks.empty(); });
            if (m_tasks.empty() && m_stopping)
                return;
            // Taking the whole queue at once leaves the mutex free during file work, so writers
            // don't wait for the disk.
            batch.swap(m_tasks);
        }
        for (auto& task : batch)
            task();
        batch.clear();
        if (m_needsSync && m_fd >= 0) {
            // One sync per drained batch: a crash loses at most the lines that
            // were still queued, as with a sync per line.
            if (::fdatasync(m_fd) != 0)
                reportWriteFailure(errno);
        }
        m_needsSync = false;
    }
}

void RotatingFileLogSink::openCurrent()
{
    const QByteArray path = QFile::encodeName(currentPath());
    m_fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600); // it names customers
    if (m_fd < 0)
        return;
    struct stat info { };
    // An existing file is appended to, so counting starts from its present length.
    if (::fstat(m_fd, &info) == 0)
        m_currentSize = info.st_size;
}

void RotatingFileLogSink::closeCurrent()
{
    if (m_fd >= 0) {
        if (m_needsSync)
            ::fdatasync(m_fd);
        ::close(m_fd);
    }
    m_fd = -1;
    m_needsSync = false;
}

void RotatingFileLogSink::appendLine(const QByteArray& line)
{
    const auto size = static_cast<std::int64_t>(line.size());
    // With a limit of 5,000,000 and 4,999,900 bytes counted, a 150-byte line rotates first, while
    // a 100-byte one still fits.
    if (m_currentSize + size > m_maxFileSize)
        rotate();
    if (m_fd >= 0) {
        if (writeAll(m_fd, line.constData(), static_cast<size_t>(line.size())))
            m_needsSync = true;
        else
            reportWriteFailure(errno);
    }
    m_currentSize += size;
}

void RotatingFileLogSink::rotate()
{
    closeCurrent();
    // Goes from the oldest down, because QFile::rename won't overwrite: with 5 files, app-4 is
    // deleted, app-3 becomes app-4, and so on until the name app-0 is free.
    for (int i = m_maxFiles - 1; i >= 1; --i) {
        QFile::remove(pathForIndex(i));
        QFile::rename(pathForIndex(i - 1), pathForIndex(i));
    }
    m_currentSize = 0;
    openCurrent();
}

QStringList RotatingFileLogSink::allLogFiles() const
{
    QDir dir(m_folder);
    QStringList names = dir.entryList({QStringLiteral("app-*.log")}, QDir::Files, QDir::Name);
    std::sort(names.begin(), names.end()); // plain text order, whatever the locale
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names)
        paths << dir.filePath(name);
    return paths;
}

std::int64_t RotatingFileLogSink::totalSize() const
{
    std::int64_t total = 0;
    for (const QString& path : allLogFiles())
        total += QFileInfo(path).size();
    return total;
}

void RotatingFileLogSink::clearAll()
{
    runAndWait([this] {
        closeCurrent();
        for (const QString& path : allLogFiles())
            QFile::remove(path);
        m_currentSize = 0;
        openCurrent();
    });
}

void RotatingFileLogSink::flush()
{
    // The sync belongs inside the task: run() syncs only after the batch, when the waiting caller
    // has already been released.
    runAndWait([this] {
        if (m_needsSync && m_fd >= 0)
            ::fdatasync(m_fd);
        m_needsSync = false;
    });
}
