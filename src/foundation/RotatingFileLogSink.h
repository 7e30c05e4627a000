#pragma once

#include "foundation/LogSink.h"

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

/// Appends log lines to "app-0.log" in a folder and rotates to "app-1.log" ...
/// "app-<maxFiles-1>.log" when the next line would pass the size limit. All file
/// work runs on the sink's own thread, in the order lines were written.
class RotatingFileLogSink final : public LogSink {
public:
    static constexpr std::int64_t kDefaultMaxFileSize = 5'000'000;
    static constexpr int kDefaultMaxFiles = 5;

    /// `maxFiles` below 2 is raised to 2: with no older file to rotate into the
    /// current file would grow without bound.
    explicit RotatingFileLogSink(
        QString folder, std::int64_t maxFileSize = kDefaultMaxFileSize, int maxFiles = kDefaultMaxFiles);
    ~RotatingFileLogSink() override;

    RotatingFileLogSink(const RotatingFileLogSink&) = delete;
    RotatingFileLogSink& operator=(const RotatingFileLogSink&) = delete;

    void write(const LogEntry& entry) override;

    /// The log files of the folder, "app-0.log" first (plain text order). Caller's thread.
    QStringList allLogFiles() const;
    /// Sum of the sizes of `allLogFiles()`. Caller's thread.
    std::int64_t totalSize() const;
    /// Deletes every log file and starts an empty "app-0.log". Waits until every
    /// line written before the call has been appended (to the deleted files).
    void clearAll();
    /// Waits until every line written so far is on disk.
    void flush();

    QString folder() const { return m_folder; }
    QString currentPath() const;
    std::int64_t maxFileSize() const { return m_maxFileSize; }
    int maxFiles() const { return m_maxFiles; }

private:
    using Task = std::function<void()>;

    void run();
    void enqueue(Task task);
    void runAndWait(Task task);
    void openCurrent();
    void closeCurrent();
    void appendLine(const QByteArray& line);
    void rotate();
    QString pathForIndex(int index) const;

    const QString m_folder;
    const std::int64_t m_maxFileSize;
    const int m_maxFiles;

    // Touched only on the sink's thread after construction.
    int m_fd = -1;
    std::int64_t m_currentSize = 0;
    bool m_needsSync = false;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Task> m_tasks;
    bool m_stopping = false;
    std::thread m_thread;
};
