// The photo grid scrolling through 10,000 items while their thumbnails are
// made on a pool and arrive (time per frame, bytes of thumbnails held, the
// process's resident memory), and the photo library scanning a folder of
// 20,000 photos (files per second, the longest pause of the GUI thread),
// first with every file read and then again with nothing changed.
#include "BenchSupport.h"
#include "foundation/DefaultsStore.h"
#include "foundation/ThumbnailStore.h"
#include "foundation/async/JobQueue.h"
#include "media/LocalPhotosManager.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

namespace {

constexpr int kGridItems = 10000;
constexpr int kLibraryFiles = 20000;

// A thumbnail as the library makes them: 220 pixels on the long side.
std::optional<QImage> syntheticThumbnail(const QString& key, int side)
{
    QImage image(side, side * 3 / 4, QImage::Format_RGB32);
    image.fill(QColor::fromHsv(int(qHash(key) % 360), 160, 220));
    QPainter painter(&image);
    painter.fillRect(image.rect().adjusted(20, 20, -20, -20), QColor(255, 255, 255, 90));
    return image;
}

void BM_GridScroll(benchmark::State& state)
{
    BackgroundJobs jobs(3);
    ThumbnailStore thumbnails(jobs, syntheticThumbnail, 220, 48ll * 1024 * 1024);
    int requests = 0;
    PhotoGridModel model([&](const QString& id) { return thumbnails.thumbnail(id); },
        [&](const QString& id) {
            ++requests;
            thumbnails.request(id);
        });
    std::vector<PhotoGridItem> items;
    for (int n = 0; n < kGridItems; ++n)
        items.push_back({QStringLiteral("/photos/IMG_%1.jpg").arg(n), QStringLiteral("IMG_%1.jpg").arg(n), n % 7 == 0});
    model.setItems(std::move(items));
    QObject::connect(&thumbnails, &ThumbnailStore::thumbnailReady, &model, &PhotoGridModel::thumbnailChanged);

    PhotoGrid grid(&model);
    grid.resize(1000, 800);
    grid.show();
    QCoreApplication::processEvents();
    QScrollBar* bar = grid.verticalScrollBar();
    const double memoryBefore = bench::residentMegabytes();
    int frames = 0;
    QElapsedTimer clock;
    double paintMs = 0;
    double eventsMs = 0;
    for (auto _ : state) {
        // One frame: scroll on by a wheel step, take the thumbnails that arrived, paint.
        int next = bar->value() + 60;
        if (next > bar->maximum())
            next = 0;
        clock.start();
        bar->setValue(next);
        QCoreApplication::processEvents();
        eventsMs += clock.nsecsElapsed() / 1e6;
        clock.start();
        grid.viewport()->repaint();
        paintMs += clock.nsecsElapsed() / 1e6;
        ++frames;
    }
    state.counters["frames"] = frames;
    state.counters["paint_ms"] = paintMs / frames;
    state.counters["events_ms"] = eventsMs / frames;
    state.counters["thumbnail_requests"] = requests;
    state.counters["cached_thumbnail_MB"] = double(thumbnails.cachedBytes()) / (1024.0 * 1024.0);
    state.counters["rss_growth_MB"] = bench::residentMegabytes() - memoryBefore;
    state.counters["rss_MB"] = bench::residentMegabytes();
    while (jobs.inFlight() > 0)
        QCoreApplication::processEvents();
}
BENCHMARK(BM_GridScroll)->Unit(benchmark::kMillisecond)->MinTime(3);

struct Library {
    QTemporaryDir pictures;
    QTemporaryDir config;
};

Library& library()
{
    static Library* made = [] {
        auto* lib = new Library;
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        QByteArray jpeg;
        {
            QFile sample(lib->config.filePath(QStringLiteral("sample.jpg")));
            image.save(sample.fileName(), "JPEG", 85);
            sample.open(QIODevice::ReadOnly);
            jpeg = sample.readAll();
        }
        for (int n = 0; n < kLibraryFiles; ++n) {
            const QString folder = lib->pictures.filePath(QStringLiteral("%1").arg(n / 500, 3, 10, QLatin1Char('0')));
            if (n % 500 == 0)
                QDir().mkpath(folder);
            QFile file(folder + QStringLiteral("/IMG_%1.jpg").arg(n, 5, 10, QLatin1Char('0')));
            file.open(QIODevice::WriteOnly);
            file.write(jpeg);
        }
        return lib;
    }();
    return *made;
}

// Runs refreshes until the library has listed every file, measuring the GUI thread's longest pause.
void scanLibrary(benchmark::State& state, bool again)
{
    Library& lib = library();
    DefaultsStore defaults(lib.config.filePath(QStringLiteral("defaults.json")));
    bench::Gaps gaps;
    double seconds = 0;
    for (auto _ : state) {
        LocalPhotosManager manager(defaults);
        QElapsedTimer clock;
        clock.start();
        manager.grantAccess(lib.pictures.path()); // the first scan: every file read
        if (again) {
            while (manager.isLoading())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            clock.restart();
            manager.refresh(); // nothing changed: no file read again
        }
        bench::GapMeter meter;
        while (manager.isLoading()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            meter.mark();
        }
        gaps.add(meter.gaps());
        const double taken = clock.nsecsElapsed() / 1e9;
        seconds += taken;
        state.SetIterationTime(taken);
        if (manager.items().size() != std::size_t(kLibraryFiles))
            state.SkipWithError("the scan missed files");
    }
    state.counters["files_per_second"] = double(kLibraryFiles) * double(state.iterations()) / seconds;
    state.counters["longest_gui_stall_ms"] = gaps.longest.wallMs;
    gaps.count(state);
    state.counters["load"] = bench::loadAverage();
}

void BM_LibraryScanFirst(benchmark::State& state)
{
    scanLibrary(state, false);
}
BENCHMARK(BM_LibraryScanFirst)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_LibraryScanUnchanged(benchmark::State& state)
{
    scanLibrary(state, true);
}
BENCHMARK(BM_LibraryScanUnchanged)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
