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
#include <functional>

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

/// The longest the thread's event loop went between two ticks of a timer
/// (0 ms: every turn of the loop) from construction to `stop`.
struct StallWatch {
    QTimer tick;
    QElapsedTimer sinceLast;
    qint64 longestNs = 0;
    explicit StallWatch(std::chrono::milliseconds interval = std::chrono::milliseconds(0))
    {
        tick.setInterval(interval);
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [this] {
            longestNs = std::max(longestNs, sinceLast.nsecsElapsed());
            sinceLast.restart();
        });
        sinceLast.start();
        tick.start();
    }
    void stop()
    {
        longestNs = std::max(longestNs, sinceLast.nsecsElapsed());
        tick.stop();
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
