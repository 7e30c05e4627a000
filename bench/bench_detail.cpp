// The photo detail view over 24-megapixel JPEGs: opening one (time until its
// picture is on the page, memory taken) and paging through 100 of them with
// the arrow key (the GUI thread's longest pause, time until the last page's
// picture is in place), and the record each page reads on the GUI thread.
#include "BenchSupport.h"
#include "media/detail/PhotoInfoReader.h"
#include "ui/detail/PhotoDetailView.h"
#include "ui/detail/PhotoFilePages.h"
#include "ui/detail/PhotoPagesSheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

namespace {

constexpr int kPhotos = 100;

/// 100 copies of one 6000 x 4000 JPEG with some detail in it.
struct Folder {
    QTemporaryDir dir;
    QStringList paths;
    Folder()
    {
        QImage image(6000, 4000, QImage::Format_RGB32);
        QPainter painter(&image);
        for (int y = 0; y < 4000; y += 200)
            for (int x = 0; x < 6000; x += 200)
                painter.fillRect(x, y, 200, 200, QColor::fromHsv((x / 20 + y / 30) % 360, 150, 60 + (x + y) % 190));
        painter.end();
        const QString first = dir.filePath(QStringLiteral("ma000.jpg"));
        image.save(first, "JPEG", 90);
        for (int n = 0; n < kPhotos; ++n) {
            paths << dir.filePath(QStringLiteral("ma%1.jpg").arg(n, 3, 10, QLatin1Char('0')));
            if (n > 0)
                QFile::copy(first, paths.back());
        }
    }
};

Folder& folder()
{
    static Folder instance;
    return instance;
}

void BM_OpenLargePhoto(benchmark::State& state)
{
    Folder& photos = folder();
    double growth = 0;
    for (auto _ : state) {
        const double before = bench::residentMegabytes();
        QElapsedTimer clock;
        clock.start();
        PhotoFilePages inspector(photos.paths, 0);
        QSignalSpy shown(&inspector, &PhotoFilePages::imageShown);
        inspector.sheet()->show();
        while (shown.isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        growth = std::max(growth, bench::residentMegabytes() - before);
    }
    state.counters["rss_growth_MB"] = growth;
    state.counters["rss_MB"] = bench::residentMegabytes();
}
BENCHMARK(BM_OpenLargePhoto)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_PageThrough100(benchmark::State& state)
{
    Folder& photos = folder();
    bench::Gaps gaps;
    for (auto _ : state) {
        PhotoFilePages inspector(photos.paths, 0);
        inspector.sheet()->show();
        QCoreApplication::processEvents();
        QElapsedTimer clock;
        clock.start();
        bench::GapMeter meter;
        const auto turn = [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            meter.mark();
        };
        // An operator holding the arrow key: a step every 30 ms.
        for (int n = 1; n < kPhotos; ++n) {
            QTest::keyClick(inspector.sheet()->detailView(), Qt::Key_Right);
            const qint64 next = clock.nsecsElapsed() + 30'000'000;
            while (clock.nsecsElapsed() < next)
                turn();
        }
        while (inspector.shownImageIndex() != kPhotos - 1)
            turn();
        state.SetIterationTime(clock.nsecsElapsed() / 1e9);
        gaps.add(meter.gaps());
    }
    state.counters["longest_gui_stall_ms"] = gaps.longest.wallMs;
    gaps.count(state);
    state.counters["load"] = bench::loadAverage();
    state.counters["rss_MB"] = bench::residentMegabytes();
}
BENCHMARK(BM_PageThrough100)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// What a page reads on the GUI thread: the file's record, EXIF and sidecar.
void BM_PhotoInfoOfLargeJpeg(benchmark::State& state)
{
    Folder& photos = folder();
    for (auto _ : state)
        benchmark::DoNotOptimize(PhotoInfoReader::fromPhotoFile(photos.paths.at(1)));
}
BENCHMARK(BM_PhotoInfoOfLargeJpeg)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
