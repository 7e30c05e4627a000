#pragma once

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QList>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

namespace bench {

/// The process's resident memory now, from /proc; 0 where it cannot be read.
inline double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

/// Runs the event loop until `done` holds or `timeoutMs` passed; never
/// sleeps between events (QTest::qWaitFor does, 10 ms at a time, which both
/// slows work fed from this thread and shows up as a stall).
inline bool waitUntil(const std::function<bool()>& done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    poll.start(2);
    if (!done())
        loop.exec();
    return done();
}

/// The CPU time one thread has spent running, from the kernel's scheduler
/// statistics (/proc/self/task/<tid>/schedstat): on a machine other work
/// keeps busy, a long gap on the clock may be time spent waiting to run.
/// Made on the thread it measures.
class ThreadCpuClock {
public:
    ThreadCpuClock()
        : m_fd(::open(QByteArray("/proc/self/task/" + QByteArray::number(::gettid()) + "/schedstat").constData(),
              O_RDONLY | O_CLOEXEC))
    {
    }
    ~ThreadCpuClock()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ThreadCpuClock(const ThreadCpuClock&) = delete;
    ThreadCpuClock& operator=(const ThreadCpuClock&) = delete;

    bool isValid() const { return m_fd >= 0; }
    /// Nanoseconds on a CPU so far; 0 when it cannot be read.
    qint64 nsecs() const
    {
        char text[96] = {};
        const ssize_t n = m_fd < 0 ? -1 : ::pread(m_fd, text, sizeof text - 1, 0);
        return n > 0 ? std::strtoll(text, nullptr, 10) : 0;
    }

private:
    int m_fd = -1;
};

/// The machine's load averaged over the last minute, from /proc/loadavg.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

/// The longest the thread's event loop went between two ticks of a timer
/// (0 ms: every turn of the loop) from construction to `stop`, with the
/// thread's own CPU time in that gap, and the most CPU time any gap held.
struct StallWatch {
    QTimer tick;
    QElapsedTimer sinceLast;
    ThreadCpuClock cpu;
    qint64 cpuAtLast = 0;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0; // the CPU time in the longest gap
    qint64 mostCpuNs = 0; // the most CPU time in one gap
    qint64 mostCpuWallNs = 0; // that gap's length
    explicit StallWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(0))
    {
        tick.setInterval(interval);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] { take(); });
        sinceLast.start();
        cpuAtLast = cpu.nsecs();
        tick.start();
    }
    void stop()
    {
        take();
        tick.stop();
    }
    void take()
    {
        const qint64 wall = sinceLast.nsecsElapsed();
        const qint64 now = cpu.nsecs();
        const qint64 used = now - cpuAtLast;
        if (wall > longestNs) {
            longestNs = wall;
            longestCpuNs = used;
        }
        if (used > mostCpuNs) {
            mostCpuNs = used;
            mostCpuWallNs = wall;
        }
        sinceLast.restart();
        cpuAtLast = now;
    }
};

/// The picture as JPEG bytes.
inline QByteArray jpegBytes(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return bytes;
}

/// Turns the event loop until `done` holds or `timeoutMs` passed, and gives
/// the longest time one turn kept the GUI thread, in milliseconds.
inline double longestStallUntil(const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer gap;
    gap.start();
    double stall = 0;
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        stall = std::max(stall, double(gap.nsecsElapsed()) / 1e6);
        gap.restart();
    }
    return stall;
}

/// Runs the benchmarks of a program that needs widgets, offscreen unless told
/// otherwise; `afterwards` runs while the application still exists.
inline int runWithWidgets(int argc, char** argv, const std::function<void()>& afterwards = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (afterwards)
        afterwards();
    return 0;
}

} // namespace bench
