// QR decoding per camera frame and the preview's painting per frame.
#include "BenchSupport.h"
#include "simulated/SimulatedVideoCamera.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/QRScanner.h"
#include "videocamera/zxing/QRCodes.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// An empty text skips showCode, so the frame holds no code, and angle and noise have no effect.
QImage frame(QSize size, const QString& text, double angle, double noise)
{
    SimulatedVideoCamera camera;
    if (!text.isEmpty())
        camera.showCode(QRCodes::draw(text, 6), angle, noise);
    return camera.renderFrame(size, 7);
}

// The scanner examines one frame at a time: the rate below is the frame rate it keeps up with.
void decode(benchmark::State& state, QSize size, const QString& text, double angle, double noise)
{
    // Rendered once, ahead of the loop, so that drawing the code and the frame stays out of the
    // measured time.
    const QImage image = frame(size, text, angle, noise);
    for (auto _ : state)
        benchmark::DoNotOptimize(QRScanner::examine(image));
    // kIsRate divides the count by the measured time: 50 frames in 2 seconds show as 25.
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_QRDecode720pWithCode(benchmark::State& state)
{
    decode(state, QSize(1280, 720), QStringLiteral("QUASKEN:acme:0042"), 0, 0);
}
// Same text and size as the case above, so the difference between the two is the cost of the turn
// and the grain.
void BM_QRDecode720pTurnedGrainy(benchmark::State& state)
{
    decode(state, QSize(1280, 720), QStringLiteral("QUASKEN:acme:0042"), 20, 0.12);
}
void BM_QRDecode720pNoCode(benchmark::State& state)
{
    decode(state, QSize(1280, 720), QString(), 0, 0);
}
// 1920 x 1080 has 2.25 times the pixels of 1280 x 720.
void BM_QRDecode1080pWithCode(benchmark::State& state)
{
    decode(state, QSize(1920, 1080), QStringLiteral("QUASKEN:acme:0042"), 0, 0);
}

void BM_PreviewPaint(benchmark::State& state)
{
    VideoPreview preview;
    preview.resize(960, 720);
    preview.setFrame(frame(QSize(1280, 720), QString(), 0, 0));
    // Frame (16:9), overlay (3:2) and target (4:3) differ in shape, and an alpha of 60 out of 255
    // means the overlay has to be blended.
    QImage overlay(1500, 1000, QImage::Format_ARGB32_Premultiplied);
    overlay.fill(QColor(255, 0, 0, 60));
    preview.setOverlay(overlay);
    QImage target(960, 720, QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        // The painter begins and ends within each pass, so its set-up counts too. It draws into an
        // image, and the preview is never shown.
        QPainter painter(&target);
        preview.paintInto(painter, QRectF(0, 0, 960, 720));
    }
    state.counters["frames/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_QRDecode720pWithCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRDecode720pTurnedGrainy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRDecode720pNoCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QRDecode1080pWithCode)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewPaint)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::runWithWidgets(argc, argv);
}
