#pragma once

#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include <csignal>
#include <cstddef>
#include <string>

#include <execinfo.h>
#include <pthread.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace bench {

/// Finds what holds the GUI thread in a long gap: while a gap of the watched
/// thread's event loop runs past `threshold`, every `threshold` either its
/// stack is written to standard error (the thread was on a CPU most of the
/// time; the symbols of the program and its libraries, `addr2line` or gdb
/// give the lines), or, when it was asleep, the system call it waits in and
/// the kernel function it sleeps in. `beat()` is called on the watched
/// thread at each turn of its loop. Made on the watched thread; for finding
/// stalls, not for measuring them (the samples cost the thread a little).
class StallSampler {
public:
    explicit StallSampler(std::chrono::milliseconds threshold)
        : m_thread(::pthread_self())
        , m_tid(::gettid())
        , m_thresholdNs(std::chrono::nanoseconds(threshold).count())
    {
        struct sigaction action { };
        action.sa_handler = &StallSampler::dump;
        action.sa_flags = SA_RESTART;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGUSR2, &action, nullptr);
        // The watched thread's CPU clock, readable from the sampler's thread.
        if (::pthread_getcpuclockid(::pthread_self(), &m_cpuClock) != 0)
            m_cpuClock = CLOCK_MONOTONIC; // unknown: every long gap counts as busy
        void* warm[4];
        ::backtrace(warm, 4); // loads the unwinder now, not inside the handler
        beat();
        m_sampler = std::thread([this] { run(); });
    }
    ~StallSampler()
    {
        m_stop = true;
        m_sampler.join();
    }
    StallSampler(const StallSampler&) = delete;
    StallSampler& operator=(const StallSampler&) = delete;

    void beat() { m_lastBeatNs = nowNs(CLOCK_MONOTONIC); }
    /// Samples only while the watchdog runs: between its phases the loop may sleep as it likes.
    void setActive(bool active)
    {
        beat();
        m_active = active;
    }

private:
    static qint64 nowNs(clockid_t clock)
    {
        timespec at{};
        ::clock_gettime(clock, &at);
        return qint64(at.tv_sec) * 1'000'000'000 + at.tv_nsec;
    }

    static void dump(int)
    {
        void* frames[64];
        const int depth = ::backtrace(frames, 64);
        static const char header[] = "---- GUI thread busy in a long gap:\n";
        ssize_t written = ::write(STDERR_FILENO, header, sizeof header - 1);
        (void)written;
        ::backtrace_symbols_fd(frames, depth, STDERR_FILENO);
    }

    void run()
    {
        qint64 beatSeen = 0;
        qint64 cpuAtBeat = 0;
        qint64 lastSample = 0;
        while (!m_stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const qint64 beat = m_lastBeatNs;
            const qint64 cpu = nowNs(m_cpuClock);
            if (beat != beatSeen || !m_active) {
                beatSeen = beat;
                cpuAtBeat = cpu;
                lastSample = beat;
                continue;
            }
            const qint64 now = nowNs(CLOCK_MONOTONIC);
            if (now - lastSample < m_thresholdNs)
                continue;
            // Busy: the thread's own CPU time kept up with most of the gap; else it sleeps somewhere.
            if (cpu - cpuAtBeat >= (now - beat) * 3 / 4)
                ::pthread_kill(m_thread, SIGUSR2);
            else
                printSleep(now - beat);
            lastSample = now;
        }
    }

    /// The system call the thread waits in (its number first) and where the kernel keeps it.
    void printSleep(qint64 gapNs) const
    {
        const auto read = [this](const char* name) {
            char path[64];
            std::snprintf(path, sizeof path, "/proc/self/task/%d/%s", int(m_tid), name);
            std::FILE* file = std::fopen(path, "r");
            if (!file)
                return std::string();
            char text[256] = {};
            const std::size_t n = std::fread(text, 1, sizeof text - 1, file);
            std::fclose(file);
            std::string line(text, n);
            while (!line.empty() && line.back() == '\n')
                line.pop_back();
            return line;
        };
        std::fprintf(stderr, "---- GUI thread asleep %.0f ms into a gap: syscall %s, wchan %s\n", double(gapNs) / 1e6,
            read("syscall").c_str(), read("wchan").c_str());
    }

    pthread_t m_thread;
    pid_t m_tid;
    clockid_t m_cpuClock{};
    qint64 m_thresholdNs;
    std::atomic<qint64> m_lastBeatNs{0};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_active{false};
    std::thread m_sampler;
};

} // namespace bench
