// The saved-jobs page over 40 jobs with 12-megapixel photos: the time until
// the rows show (jobs and thumbnails are read off the GUI thread), the
// longest pause of the GUI thread meanwhile, and the resident memory after.
#include "BenchSupport.h"
#include "compositing/JobStore.h"
#include "ui/beta/SavedJobsView.h"

#include "betatools/SavedJobsList.h"

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

constexpr int kJobs = 40;

QByteArray largeJpeg()
{
    QImage image(4000, 3000, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    // The painter is a temporary, gone at the end of this statement, so painting is finished
    // before the image is encoded.
    QPainter(&image).fillRect(1000, 800, 2000, 1500, QColor(230, 120, 40));
    return bench::jpegBytes(image, 92);
}

// Both statics are built on the first call and kept for the whole run, so later calls only return
// the path. dir comes before folder because the lambda takes its path from it, and the files are
// removed when dir is destroyed at exit.
const QString& jobsFolder()
{
    static QTemporaryDir dir;
    static const QString folder = [] {
        const QString jobs = dir.filePath(QStringLiteral("Jobs"));
        const JobStore store(jobs);
        const QByteArray photo = largeJpeg();
        for (int n = 0; n < kJobs; ++n) {
            const CompositeJob job = CompositeJob::make(
                QStringLiteral("template_1"), QStringLiteral("Job %1").arg(n), {}, QStringLiteral("IMG.jpg"));
            (void)store.save(job, std::nullopt, std::nullopt);
            // The photo lies beside the job under the job's id, a file of its own for each job.
            QFile file(jobs + QLatin1Char('/') + job.idText() + QStringLiteral(".jpg"));
            file.open(QIODevice::WriteOnly);
            file.write(photo);
        }
        return jobs;
    }();
    return folder;
}

void BM_SavedJobsRowsShow(benchmark::State& state)
{
    // Fetched before the loop, so writing the jobs is not part of the measured time.
    const QString folder = jobsFolder();
    double rowsMs = 0;
    bench::Gaps gaps;
    double memory = 0;
    for (auto _ : state) {
        SavedJobsView view{JobStore(folder)};
        view.resize(520, 800);
        QElapsedTimer clock;
        clock.start();
        view.show();
        bench::Gaps stall = bench::stallsUntil([&] { return !view.jobs()->isLoading(); }, 120000);
        // One more turn of the event loop under its own meter: events still queued when loading
        // ended, such as a repaint, count towards both the stall and rowsMs.
        bench::GapMeter gap;
        QCoreApplication::processEvents();
        stall.add(gap.mark());
        rowsMs = double(clock.nsecsElapsed()) / 1e6;
        // Overwritten on each pass, so with two iterations the counters show the second.
        gaps = stall;
        memory = bench::residentMegabytes();
        if (int(view.jobs()->jobs().size()) != kJobs)
            state.SkipWithError("not every job was listed");
    }
    state.counters["rows_ms"] = rowsMs;
    state.counters["longest_gui_stall_ms"] = gaps.longest.wallMs;
    gaps.count(state);
    state.counters["resident_mb"] = memory;
    state.counters["load"] = bench::loadAverage();
}
BENCHMARK(BM_SavedJobsRowsShow)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
