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
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/syscall.h>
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

/// The load average over the last minute, from /proc; the machine is shared, so every figure is printed with it.
inline double loadAverage()
{
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    if (!loadavg.open(QIODevice::ReadOnly))
        return 0;
    return loadavg.readAll().split(' ').value(0).toDouble();
}

/// The peak resident memory of the process so far (VmHWM), from /proc; 0 where it cannot be read.
inline double peakResidentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return 0;
}

/// What one thread has had of the machine: its own time on a CPU and its time
/// waiting in the run queue, from the kernel's per-thread scheduler statistics
/// (/proc/self/task/<tid>/schedstat). On a loaded machine a long gap in the
/// event loop with little CPU in it is the machine's, not the program's. The
/// file's CPU sum is brought up to date only at the scheduler's tick (4 ms
/// here), so the CPU time is the same sum read through the thread's CPU
/// clock, which the kernel brings up to date when asked; `now()` is called on
/// the thread that made the reader.
class ThreadTimes {
public:
    struct Reading {
        qint64 cpuNs = 0;
        qint64 waitNs = 0;
    };

    /// Of the calling thread.
    ThreadTimes()
    {
        const auto tid = long(::syscall(SYS_gettid));
        m_fd = ::open(("/proc/self/task/" + std::to_string(tid) + "/schedstat").c_str(), O_RDONLY | O_CLOEXEC);
    }
    ~ThreadTimes()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ThreadTimes(const ThreadTimes&) = delete;
    ThreadTimes& operator=(const ThreadTimes&) = delete;

    Reading now() const
    {
        char text[96];
        const ssize_t read = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
        if (read <= 0)
            return {};
        text[read] = '\0';
        Reading reading;
        char* end = nullptr;
        reading.cpuNs = std::strtoll(text, &end, 10);
        reading.waitNs = std::strtoll(end, nullptr, 10);
        timespec cpu{};
        if (::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu) == 0)
            reading.cpuNs = qint64(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
        return reading;
    }

private:
    int m_fd = -1;
};

/// One gap between two turns of the GUI thread's event loop: its wall time,
/// the thread's own CPU time in it and its wait for a CPU, in milliseconds.
struct Gap {
    double wallMs = 0;
    double cpuMs = 0;
    double waitMs = 0;
};

/// The longest gap of a stretch by wall time, and the one with the most of
/// the thread's own CPU time (the program's stall; the goals apply to it).
struct Gaps {
    Gap longest;
    Gap busiest;
    void add(const Gap& gap)
    {
        if (gap.wallMs > longest.wallMs)
            longest = gap;
        if (gap.cpuMs > busiest.cpuMs)
            busiest = gap;
    }
    void add(const Gaps& other)
    {
        add(other.longest);
        add(other.busiest);
    }
    /// "31.0 ms wall (4.1 ms CPU, 26.3 ms waiting); most CPU 12.0 ms (in 14.2 ms)".
    std::string text() const
    {
        char line[160];
        std::snprintf(line, sizeof line, "%.1f ms wall (%.1f ms CPU, %.1f ms waiting); most CPU %.1f ms (in %.1f ms)",
            longest.wallMs, longest.cpuMs, longest.waitMs, busiest.cpuMs, busiest.wallMs);
        return line;
    }
    /// The figures as benchmark counters, each name with `prefix`.
    void count(benchmark::State& state, const std::string& prefix = "gui_") const
    {
        state.counters[prefix + "longest_gap_ms"] = longest.wallMs;
        state.counters[prefix + "cpu_in_longest_ms"] = longest.cpuMs;
        state.counters[prefix + "most_cpu_ms"] = busiest.cpuMs;
    }
};

/// Measures the gaps between consecutive `mark()`s on the thread that made it.
class GapMeter {
public:
    GapMeter() { restart(); }
    void restart()
    {
        m_wall.start();
        m_last = m_times.now();
    }
    /// The gap since the last mark (or the start), and a new one begins.
    Gap mark()
    {
        const ThreadTimes::Reading now = m_times.now();
        Gap gap{double(m_wall.nsecsElapsed()) / 1e6, double(now.cpuNs - m_last.cpuNs) / 1e6,
            double(now.waitNs - m_last.waitNs) / 1e6};
        m_wall.start();
        m_last = now;
        m_gaps.add(gap);
        return gap;
    }
    const Gaps& gaps() const { return m_gaps; }
    void reset()
    {
        m_gaps = Gaps();
        restart();
    }

private:
    ThreadTimes m_times;
    QElapsedTimer m_wall;
    ThreadTimes::Reading m_last;
    Gaps m_gaps;
};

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

/// The longest the thread's event loop went between two ticks of a timer
/// (0 ms: every turn of the loop) from construction to `stop`, with the
/// thread's own CPU time in its gaps (`gaps`).
struct StallWatch {
    QTimer tick;
    GapMeter meter;
    qint64 longestNs = 0;
    qint64 longestCpuNs = 0; // the CPU time in the longest gap
    qint64 mostCpuNs = 0; // the most CPU time in one gap
    qint64 mostCpuWallNs = 0; // that gap's length
    explicit StallWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(0))
    {
        tick.setInterval(interval);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] { take(); });
        tick.start();
    }
    void stop()
    {
        take();
        tick.stop();
    }
    const Gaps& gaps() const { return meter.gaps(); }
    void take()
    {
        meter.mark();
        const Gaps& gaps = meter.gaps();
        longestNs = qint64(gaps.longest.wallMs * 1e6);
        longestCpuNs = qint64(gaps.longest.cpuMs * 1e6);
        mostCpuNs = qint64(gaps.busiest.cpuMs * 1e6);
        mostCpuWallNs = qint64(gaps.busiest.wallMs * 1e6);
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
/// the longest turns that kept the GUI thread, by wall time and by its own CPU time.
inline Gaps stallsUntil(const std::function<bool()>& done, qint64 timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    GapMeter meter;
    while (!done() && clock.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        meter.mark();
    }
    return meter.gaps();
}

/// The same, the longest turn's wall time alone, in milliseconds.
inline double longestStallUntil(const std::function<bool()>& done, qint64 timeoutMs)
{
    return stallsUntil(done, timeoutMs).longest.wallMs;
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
