// The capture screen over a session of 500 photos: the time to show it with
// the thumbnails in view, the process's resident memory, and the longest
// pause of the GUI thread while photos keep arriving one per second.
#include "BenchSupport.h"
#include "CaptureScreenBench.h"
#include "foundation/DefaultsStore.h"
#include "presentation/PhotoGridModel.h"
#include "session/CaptureSessionStore.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/photogrid/PhotoGrid.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/CaptureWorkflow.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Two benchmarks drive real widgets over one shared fixture, which is filled on first use and kept
// until the program exits. The first builds and shows a new screen in each iteration and reports
// its own clock. The second keeps one screen open and feeds the same workflow from a timer while a
// heartbeat looks for gaps. Its arrivals stay in the shared session, so the registration order
// lets the first benchmark run before they are added.
constexpr int kSessionPhotos = 500;
constexpr int kArrivals = 8;

/// A camera-like photo with something of its own in it: 3000 by 2000 pixels unless told.
QImage cameraPhoto(int seed, QSize size = QSize(3000, 2000))
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((seed * 47) % 360, 120, 220));
    QPainter painter(&image);
    painter.setBrush(QColor::fromHsv((seed * 91) % 360, 200, 90));
    const int w = size.width();
    const int h = size.height();
    // The shift stays below w / 6, so the ellipse ends before 5/6 of the width: seed 7 at 3000
    // wide starts at 1007. The width must be at least 6, or the remainder divides by zero.
    painter.drawEllipse(QRect(w / 3 + seed % (w / 6), h / 5, w / 3, h * 3 / 5));
    return image;
}

// Members are destroyed in reverse order: the model goes before the workflow and defaults it was
// built on, and the temporary folder goes last.
struct Session {
    QTemporaryDir temp;
    std::unique_ptr<DefaultsStore> defaults;
    std::unique_ptr<CaptureWorkflow> workflow;
    std::unique_ptr<CaptureScreenModel> model;

    Session()
    {
        qputenv("QUORVEX_HOME", temp.filePath(QStringLiteral("Documents")).toUtf8());
        defaults = std::make_unique<DefaultsStore>(temp.filePath(QStringLiteral("defaults.json")));
        CaptureWorkflow::Dependencies d;
        d.defaults = defaults.get();
        d.store = CaptureSessionStore(temp.filePath(QStringLiteral("Sessions")), QStringLiteral("0a1b2c3d"));
        d.cameraPermission = [] { return CameraPermission::Result::granted; };
        workflow = std::make_unique<CaptureWorkflow>(std::move(d));
        // Each photo its own: one shared picture would be counted once.
        for (int i = 0; i < kSessionPhotos; ++i)
            workflow->pipeline().saveCapturedImage(cameraPhoto(i, QSize(1200, 800)));
        // The model is built after this wait, so the saves queued above don't run on into the
        // first timing.
        bench::waitUntil([&] { return !workflow->isBusy(); }, 600000);
        CaptureScreenModel::Options options;
        options.cameraAvailable = [] { return true; };
        model = std::make_unique<CaptureScreenModel>(*workflow, *defaults, options);
    }
};

Session& session()
{
    // Built on the first call, which both benchmarks make outside their timed part.
    static Session s;
    return s;
}

void BM_ShowScreen500(benchmark::State& state)
{
    Session& s = session();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        CaptureScreen screen(*s.model);
        screen.resize(1200, 800);
        screen.show();
        bench::waitUntil([&] { return bench::thumbnailsInView(screen); }, 30000);
        // Google Benchmark takes seconds here, whatever unit it reports: 250,000,000 ns gives
        // 0.25, shown as 250 ms. The screen's destruction comes later and isn't counted.
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
    state.counters["photos"] = kSessionPhotos;
    state.counters["rss_mb"] = bench::residentMegabytes();
}

void BM_ArrivalStall(benchmark::State& state)
{
    Session& s = session();
    CaptureScreen screen(*s.model);
    screen.resize(1200, 800);
    screen.show();
    bench::waitUntil([&] { return bench::thumbnailsInView(screen); }, 30000);
    // Painted before the heartbeat starts, so that work can't show up as a stall.
    const QImage photo = cameraPhoto(7);
    for (auto _ : state) {
        // A heartbeat every millisecond: the largest gap between beats is the longest stall.
        bench::StallWatch heart(std::chrono::milliseconds(1));
        int arrived = 0;
        // Declared after the counter, so the timer and its connection are gone before the counter
        // the lambda refers to.
        QTimer camera;
        QObject::connect(&camera, &QTimer::timeout, [&] {
            s.workflow->pipeline().saveCapturedImage(photo);
            ++arrived;
        });
        camera.start(1000);
        // Eight arrivals take about 8 s; the limit is (8 + 5) * 1000 = 13000, which leaves 5 s for
        // late ticks.
        bench::waitUntil([&] { return arrived >= kArrivals; }, (kArrivals + 5) * 1000);
        // The heartbeat still runs here, so drawing the last arrivals counts too.
        bench::waitUntil([&] { return bench::thumbnailsInView(screen); }, 5000);
        heart.stop();
        state.counters["longest_stall_ms"] = double(heart.longestNs) / 1e6;
        heart.gaps().count(state);
        state.counters["load"] = bench::loadAverage();
    }
    state.counters["rss_mb"] = bench::residentMegabytes();
}

} // namespace

BENCHMARK(BM_ShowScreen500)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
// One iteration already spans all the arrivals, and a second would overwrite the counters. The
// figure to read is longest_stall_ms, as the iteration's time is mostly waiting.
BENCHMARK(BM_ArrivalStall)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
