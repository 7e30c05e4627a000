#pragma once

#include <QApplication>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QList>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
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

/// What the C heap holds, in megabytes: in use (small blocks and large
/// mapped ones), and free but kept by its arenas (resident until trimmed).
struct HeapMegabytes {
    double inUse = 0;
    double keptFree = 0;
};
inline HeapMegabytes heapMegabytes()
{
    const struct mallinfo2 info = ::mallinfo2();
    return {double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0), double(info.fordblks) / (1024.0 * 1024.0)};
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
        : m_schedstat(openOwn("schedstat"))
        , m_stat(openOwn("stat"))
    {
    }
    ~ThreadCpuClock()
    {
        for (const int fd : {m_schedstat, m_stat}) {
            if (fd >= 0)
                ::close(fd);
        }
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
    qint64 majorFaults() const { return counts().majorFaults; }

    /// The thread's page faults and its CPU time split into user and kernel
    /// time (to the scheduler's tick): a gap spent in the kernel, the memory
    /// of a machine short of it being reclaimed page by page as the thread
    /// touches it, is the machine's time, not the program's.
    struct Counts {
        qint64 minorFaults = 0;
        qint64 majorFaults = 0;
        qint64 userNs = 0;
        qint64 systemNs = 0;
    };
    Counts counts() const
    {
        char text[1024] = {};
        const ssize_t n = m_stat < 0 ? -1 : ::pread(m_stat, text, sizeof text - 1, 0);
        // After the name in parentheses: state (3), ppid, pgrp, session, tty,
        // tpgid, flags, minflt (10), cminflt, majflt (12), cmajflt, utime (14), stime (15).
        const char* after = n > 0 ? std::strrchr(text, ')') : nullptr;
        const auto field = [after](int number) -> qint64 {
            const char* at = after;
            for (int i = 3; at && i <= number; ++i)
                at = std::strchr(at + 1, ' ');
            return at ? std::strtoll(at + 1, nullptr, 10) : 0;
        };
        static const double nsPerTick = 1e9 / double(::sysconf(_SC_CLK_TCK));
        return {field(10), field(12), qint64(double(field(14)) * nsPerTick), qint64(double(field(15)) * nsPerTick)};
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

/// One gap between two turns of the GUI thread's event loop: its wall time,
/// the thread's own CPU time in it and its wait for a CPU, in milliseconds,
/// and the page faults in it that read from a disk.
struct Gap {
    double wallMs = 0;
    double cpuMs = 0;
    double waitMs = 0;
    qint64 faults = 0;
    double systemMs = 0; ///< of the CPU time, in the kernel (to 10 ms)
    qint64 minorFaults = 0;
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
    /// "31.0 ms wall (4.1 ms CPU, 26.3 ms waiting, 0 page reads); most CPU 12.0 ms (in 14.2 ms)", and
    /// for a gap of more than 100 ms of CPU the part in the kernel and the page faults.
    std::string text() const
    {
        char line[320];
        int n = std::snprintf(line, sizeof line,
            "%.1f ms wall (%.1f ms CPU, %.1f ms waiting, %lld page reads); most CPU %.1f ms (in %.1f ms)",
            longest.wallMs, longest.cpuMs, longest.waitMs, static_cast<long long>(longest.faults), busiest.cpuMs,
            busiest.wallMs);
        if (busiest.cpuMs > 100 && n > 0 && n < int(sizeof line))
            std::snprintf(line + n, sizeof line - std::size_t(n), " [%.0f ms of it in the kernel, %lld page faults]",
                busiest.systemMs, static_cast<long long>(busiest.minorFaults));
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
        m_last = now();
    }
    /// The gap since the last mark (or the start), and a new one begins.
    Gap mark()
    {
        const Reading at = now();
        const double wallMs = double(m_wall.nsecsElapsed()) / 1e6;
        // On this virtual machine the thread's CPU clock now and then catches up in one step (6 ms of
        // CPU in a gap of 0.1 ms): a gap never held more CPU time than its length.
        Gap gap{wallMs, std::min(wallMs, double(at.cpuNs - m_last.cpuNs) / 1e6),
            double(at.waitNs - m_last.waitNs) / 1e6, at.counts.majorFaults - m_last.counts.majorFaults,
            double(at.counts.systemNs - m_last.counts.systemNs) / 1e6,
            at.counts.minorFaults - m_last.counts.minorFaults};
        m_wall.start();
        m_last = at;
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
    struct Reading {
        qint64 cpuNs = 0;
        qint64 waitNs = 0;
        ThreadCpuClock::Counts counts;
    };
    Reading now() const { return {ThreadCpuClock::nsecs(), m_clock.waitNsecs(), m_clock.counts()}; }

    ThreadCpuClock m_clock;
    QElapsedTimer m_wall;
    Reading m_last;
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
/// thread's own CPU time, its run-queue wait and its major page faults in
/// that gap, and the most CPU time any gap held (all of it in `gaps`).
struct StallWatch {
    QTimer tick;
    GapMeter meter;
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
        longestWaitNs = qint64(gaps.longest.waitMs * 1e6);
        longestFaults = gaps.longest.faults;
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

/// A camera's picture of 6000 x 4000: fine colour grain over soft tiles, each
/// `number` its own (a JPEG of it at 97 is about 26 MB, as a camera's).
inline QImage grainyCameraPicture(int number)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    quint32 seed = 7919u * quint32(number + 1);
    const auto grain = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 16) % 129) - 64;
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int base = 110 + ((x / 300 + y / 300 + number) % 3) * 30;
            line[x] = qRgb(
                qBound(0, base + grain(), 255), qBound(0, base + grain(), 255), qBound(0, base - 20 + grain(), 255));
        }
    }
    return image;
}

/// The camera's JPEG of it, made ahead, as the camera makes it before it tells.
inline QByteArray grainyCameraJpeg(int number)
{
    return jpegBytes(grainyCameraPicture(number), 97);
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

/// A tmpfs (/dev/shm) where there is one, else the temporary folder: benches that write gigabytes.
inline QString scratchBase()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

/// Runs this program again inside scripts/slow-link (`script`), in a network
/// namespace with a host `delayMs` away, unless it runs there already, was
/// told it cannot, or QUORVEX_BENCH_NO_LINK is set; returns only when it
/// does not (the script sets QUORVEX_SLOW_LINK_UNAVAILABLE to say why).
inline void runOverSlowLink(int argc, char** argv, const char* script, const char* delayMs)
{
    if (qEnvironmentVariableIsSet("QUORVEX_SLOW_LINK_INSIDE")
        || qEnvironmentVariableIsSet("QUORVEX_SLOW_LINK_UNAVAILABLE")
        || qEnvironmentVariableIsSet("QUORVEX_BENCH_NO_LINK"))
        return;
    std::vector<char*> command{
        const_cast<char*>(script), const_cast<char*>("--delay"), const_cast<char*>(delayMs), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    ::execv(script, command.data());
    std::fprintf(stderr, "cannot run %s: the %s ms link is not measured\n", script, delayMs);
}

} // namespace bench
