// A queue folder of 10,000 pending photos of 8 MB with sidecars: how long the
// scan takes, the longest the GUI thread went without handling an event, and
// how much memory the listing costs; the same for a refresh (the banner's and
// the queue views'), which scans on the worker as well. And the count of a
// done folder of 1,000 and 10,000 photos with sidecars, against listing it
// with a stat per file as the count was made before.
#include "BenchSupport.h"

#include "upload/QueueFolder.h"
#include "upload/UploadManager.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace {

constexpr int kPhotos = 10000;
constexpr qint64 kPhotoSize = 8 * 1024 * 1024;

// Fills a queue folder on disk and returns the destination that points to it. The caller has to
// remove the folder; measure does so after its loop.
UploadDestination makeQueue(const QString& name)
{
    UploadDestination d = UploadDestination::fallback(DestinationKind::http);
    d.queueFolderName = name;
    d.doneFolderName = name + QStringLiteral("-done");
    d.enabled = false; // list only
    QDir().mkpath(d.queueFolderURL());
    const QByteArray sidecar = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<plist version=\"1.0\"><dict><key>code</key><string>AB12</string>"
                               "<key>keypw</key><string>0a1b2c3d</string></dict></plist>\n";
    for (int i = 0; i < kPhotos; ++i) {
        // Padded to five digits, so that names sort in number order: 42 gives p00042.jpg, and its
        // sidecar is p00042.jpg.plist.
        const QString path = d.queueFolderURL() + QStringLiteral("/p%1.jpg").arg(i, 5, 10, QChar(u'0'));
        QFile photo(path);
        if (photo.open(QIODevice::WriteOnly))
            photo.resize(kPhotoSize); // sparse: 8 MB each without the disk
        QFile plist(path + ".plist");
        if (plist.open(QIODevice::WriteOnly))
            plist.write(sidecar);
    }
    return d;
}

// Starts a refresh and waits until the scan is no longer in flight. False means that the wait ran
// out or that the list does not hold exactly `count` photos.
bool refreshed(UploadManager& manager, qsizetype count)
{
    manager.refreshItems();
    return bench::waitUntil([&] { return !manager.isScanInFlight(); }, 600000) && manager.items().size() == count;
}

// Each pass builds a new manager, so it starts without an earlier pass's list. `prepare` runs
// before the clock and the stall watch start, but after the first memory reading, so what it
// allocates is part of memory_growth_MB.
void measure(benchmark::State& state, const QString& name, const std::function<bool(UploadManager&)>& scan,
    const std::function<void(UploadManager&)>& prepare = {})
{
    const UploadDestination d = makeQueue(name);
    for (auto _ : state) {
        const double before = bench::residentMegabytes();
        UploadManager manager(d);
        if (prepare)
            prepare(manager);
        QElapsedTimer clock;
        clock.start();
        bench::StallWatch watch;
        const bool listed = scan(manager);
        watch.stop();
        if (!listed)
            state.SkipWithError("the queue was not listed");
        // Counters are assigned, not summed, so they show the last pass; the benchmarks using this
        // run one pass each. Nanoseconds over 1e6 are milliseconds: 250,000,000 gives 250.
        state.counters["scan_ms"] = double(clock.nsecsElapsed()) / 1e6;
        state.counters["longest_stall_ms"] = double(watch.longestNs) / 1e6;
        watch.gaps().count(state);
        state.counters["load"] = bench::loadAverage();
        state.counters["memory_growth_MB"] = bench::residentMegabytes() - before;
        // The nominal size of the queue, 10,000 x 8 = 80,000 MB, to set the memory growth against.
        state.counters["photos_MB"] = double(kPhotos) * double(kPhotoSize) / (1024.0 * 1024.0);
        state.counters["listed"] = double(manager.items().size());
    }
    QDir(d.queueFolderURL()).removeRecursively();
}

// Waits for the list to reach its full length, where the refresh benchmarks wait for the scan to
// end and then check the length.
void QueueScanOffTheGuiThread(benchmark::State& state)
{
    measure(state, QStringLiteral("bench-scan"), [](UploadManager& manager) {
        manager.startScanning();
        return bench::waitUntil([&] { return manager.items().size() == kPhotos; }, 600000);
    });
}

// There is no prepare step, so the refresh starts on a manager that has not been asked to scan yet
// and has the whole folder to list.
void QueueRefreshOffTheGuiThread(benchmark::State& state)
{
    measure(state, QStringLiteral("bench-refresh"), [](UploadManager& manager) { return refreshed(manager, kPhotos); });
}

// The usual case: one photo joins a long queue.
void QueueRefreshOneNewPhoto(benchmark::State& state)
{
    measure(
        state, QStringLiteral("bench-one-more"), [](UploadManager& manager) { return refreshed(manager, kPhotos + 1); },
        [](UploadManager& manager) {
            // This first refresh fills the list outside the measured time, so the measured one
            // meets 10,000 known photos and one new one.
            refreshed(manager, kPhotos);
            // In name order p05000a.jpg falls between p05000.jpg and p05001.jpg, so the new photo
            // belongs in the middle of the list and not at its end.
            const QString path = manager.destination().queueFolderURL() + QStringLiteral("/p05000a.jpg");
            // Opening for writing is enough to create the file, which stays empty; the temporary
            // QFile closes it at the end of the statement.
            QFile(path).open(QIODevice::WriteOnly);
            QFile::copy(manager.destination().queueFolderURL() + QStringLiteral("/p00000.jpg.plist"),
                path + QStringLiteral(".plist"));
        });
}

/// A done folder of `count` sent photos, each its own small file, with their sidecars.
QString makeDoneFolder(const QTemporaryDir& dir, int count)
{
    // The count is part of the name, so folders of different sizes cannot mix.
    const QString folder = dir.filePath(QStringLiteral("done-%1").arg(count));
    QDir().mkpath(folder);
    for (int i = 0; i < count; ++i) {
        const QString path = folder + QStringLiteral("/d%1.jpg").arg(i, 5, 10, QChar(u'0'));
        QFile photo(path);
        if (photo.open(QIODevice::WriteOnly))
            photo.write(QByteArray::number(i));
        QFile plist(path + ".plist");
        if (plist.open(QIODevice::WriteOnly))
            plist.write("<plist/>");
    }
    return folder;
}

// Times both ways on the same folder in each pass. The temporary directory lives as long as the
// function and takes the photos with it.
void DoneFolderCount(benchmark::State& state)
{
    const QTemporaryDir dir;
    const int count = int(state.range(0));
    const QString folder = makeDoneFolder(dir, count);
    std::vector<double> counting, listing;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int counted = QueueFolder::countPhotos(folder);
        counting.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The library wants seconds here, so 2.5 ms is passed as 0.0025. Only the count goes into
        // the benchmark's own time; the listing appears as a counter.
        state.SetIterationTime(counting.back() / 1000);
        clock.start();
        const auto listed = QueueFolder::photos(folder).size();
        listing.push_back(double(clock.nsecsElapsed()) / 1e6);
        // The folder holds two files per photo, so for 1,000 photos both ways must give 1,000 and
        // not 2,000: sidecars do not count.
        if (counted != count || listed != count)
            state.SkipWithError("the count is wrong");
    }
    std::ranges::sort(counting);
    std::ranges::sort(listing);
    // The median, which one slow pass does not shift: of 15 sorted values, index 7 is the middle
    // one. At least one pass is needed, or the index would lie outside the vector.
    state.counters["count_ms"] = counting[counting.size() / 2];
    state.counters["stat_per_file_ms"] = listing[listing.size() / 2];
    state.counters["load"] = bench::loadAverage();
}

} // namespace

BENCHMARK(DoneFolderCount)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(15)->UseManualTime();
// Real time, because the scan runs on a worker while this thread waits; the main thread's CPU time
// would leave that work out.
BENCHMARK(QueueScanOffTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK(QueueRefreshOffTheGuiThread)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
// One pass matters here: the added photo stays in the folder until measure removes it, so a second
// pass would find it there from the start.
BENCHMARK(QueueRefreshOneNewPhoto)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    // Declared in main so that the directory outlives the benchmarks, and the variable is set
    // before any of them runs.
    QTemporaryDir home;
    qputenv("QUORVEX_HOME", home.path().toUtf8());
    return bench::runWithWidgets(argc, argv);
}
