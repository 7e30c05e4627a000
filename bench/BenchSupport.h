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
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <time.h>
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

/// One thread's time on a CPU and waiting for one, as the kernel's
/// scheduler counts them, and its major page faults: on a machine other
/// work keeps busy, a long gap on the clock may be time spent waiting to
/// run, or asleep while a page of the program is read back from the disk. The CPU time is read with
/// CLOCK_THREAD_CPUTIME_ID (the kernel brings it up to date as it is read;
/// /proc/self/task/<tid>/schedstat holds the same sum but only as of the
/// thread's last tick or switch), the run-queue wait from schedstat (up to
/// date whenever the thread itself reads it). Made on the thread it measures.
class ThreadCpuClock {
public:
    ThreadCpuClock()
        : m_schedstat(::open(QByteArray("/proc/self/task/" + QByteArray::number(::gettid()) + "/schedstat").constData(),
            O_RDONLY | O_CLOEXEC))
    {
    }
    ~ThreadCpuClock()
    {
        if (m_schedstat >= 0)
            ::close(m_schedstat);
    }
    ThreadCpuClock(const ThreadCpuClock&) = delete;
    ThreadCpuClock& operator=(const ThreadCpuClock&) = delete;

    /// Nanoseconds on a CPU so far.
    static qint64 nsecs()
    {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    }
    /// Nanoseconds spent runnable but waiting for a CPU so far; 0 when unknown.
    qint64 waitNsecs() const
    {
        char text[96] = {};
        const ssize_t n = m_schedstat < 0 ? -1 : ::pread(m_schedstat, text, sizeof text - 1, 0);
        if (n <= 0)
            return 0;
        char* afterRun = nullptr;
        std::strtoll(text, &afterRun, 10);
        return std::strtoll(afterRun, nullptr, 10);
    }
    /// Page faults that had to read from a disk so far; 0 when unknown.
    qint64 majorFaults() const
    {
        char text[1024] = {};
        const ssize_t n = m_stat < 0 ? -1 : ::pread(m_stat, text, sizeof text - 1, 0);
        // After the name in parentheses: state, ppid, pgrp, session, tty,
        // tpgid, flags, minflt, cminflt, majflt.
        const char* field = n > 0 ? std::strrchr(text, ')') : nullptr;
        for (int i = 0; field && i < 10; ++i)
            field = std::strchr(field + 1, ' ');
        return field ? std::strtoll(field + 1, nullptr, 10) : 0;
    }

private:
    static int openOwn(const char* name)
    {
        const QByteArray path = "/proc/self/task/" + QByteArray::number(::gettid()) + '/' + name;
        return ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    }

    int m_schedstat = -1;
    int m_stat = -1;
};

/// The machine's load averaged over the last minute, from /proc/loadavg.
inline double loadAverage()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().split(' ').value(0).toDouble() : 0;
}

/// The longest the thread's event loop went between two ticks of a timer
/// (0 ms: every turn of the loop) from construction to `stop`, with the
/// thread's own CPU time, its run-queue wait and its major page faults in
/// that gap, and the most
/// CPU time any gap held.
struct StallWatch {
    QTimer tick;
    QElapsedTimer sinceLast;
    ThreadCpuClock clock;
    qint64 cpuAtLast = 0;
    qint64 waitAtLast = 0;
    qint64 faultsAtLast = 0;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0; // the CPU time in the longest gap
    qint64 longestWaitNs = 0; // the wait for a CPU in the longest gap
    qint64 longestFaults = 0; // major page faults in the longest gap
    qint64 mostCpuNs = 0; // the most CPU time in one gap
    qint64 mostCpuWallNs = 0; // that gap's length
    explicit StallWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(0))
    {
        tick.setInterval(interval);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] { take(); });
        sinceLast.start();
        cpuAtLast = ThreadCpuClock::nsecs();
        waitAtLast = clock.waitNsecs();
        faultsAtLast = clock.majorFaults();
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
        const qint64 cpu = ThreadCpuClock::nsecs();
        const qint64 wait = clock.waitNsecs();
        const qint64 faults = clock.majorFaults();
        if (wall > longestNs) {
            longestNs = wall;
            longestCpuNs = cpu - cpuAtLast;
            longestWaitNs = wait - waitAtLast;
            longestFaults = faults - faultsAtLast;
        }
        if (cpu - cpuAtLast > mostCpuNs) {
            mostCpuNs = cpu - cpuAtLast;
            mostCpuWallNs = wall;
        }
        sinceLast.restart();
        cpuAtLast = cpu;
        waitAtLast = wait;
        faultsAtLast = faults;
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
