// The colour pass while a slider drags (on the preview-sized copy; one frame
// must stay under 16 ms) and at full size on save, for a 24-megapixel photo;
// and one full-size composite of a cut-out onto a template of the same size.
#include "compositing/ColorAdjuster.h"
#include "compositing/TemplateCompositor.h"

#include <QImage>
#include <QThreadPool>

#include <benchmark/benchmark.h>

namespace {

// 6000 x 4000 with gradients and tiles, so no stage meets a flat picture.
const QImage& photo24MP()
{
    static const QImage image = [] {
        QImage out(6000, 4000, QImage::Format_RGB32);
        for (int y = 0; y < out.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int x = 0; x < out.width(); ++x) {
                const int tile = ((x / 200 + y / 200) % 2) * 40;
                line[x] = qRgb(60 + x * 120 / 6000, 50 + y * 120 / 4000 + tile, 90 + tile);
            }
        }
        return out;
    }();
    return image;
}

// Every stage on, as with all controls moved.
ColorSettings allStages(int frame)
{
    return {.brightness = 0.05 + 0.001 * (frame % 50),
        .contrast = 1.1,
        .saturation = 1.2,
        .warmth = 0.3,
        .shadows = 0.4,
        .highlights = 0.3,
        .autoEnhance = true};
}

void BM_ColorPreviewFrame(benchmark::State& state)
{
    const ColorPreview preview(photo24MP());
    int frame = 0;
    for (auto _ : state) {
        auto out = preview.preview(allStages(frame++));
        benchmark::DoNotOptimize(out);
    }
    state.counters["proxy_px"] = double(preview.proxy().width()) * preview.proxy().height();
}
BENCHMARK(BM_ColorPreviewFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same on one thread: a machine whose cores are all busy.
void BM_ColorPreviewFrameOneThread(benchmark::State& state)
{
    const ColorPreview preview(photo24MP());
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    pool->setMaxThreadCount(1);
    int frame = 0;
    for (auto _ : state) {
        auto out = preview.preview(allStages(frame++));
        benchmark::DoNotOptimize(out);
    }
    pool->setMaxThreadCount(threads);
}
BENCHMARK(BM_ColorPreviewFrameOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ColorFullSize24MP(benchmark::State& state)
{
    const ColorPreview preview(photo24MP());
    int frame = 0;
    for (auto _ : state) {
        auto out = preview.fullSize(allStages(frame++));
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_ColorFullSize24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

// Once per photo, when the colour panel opens.
void BM_ColorPreviewSetUp(benchmark::State& state)
{
    for (auto _ : state) {
        ColorPreview preview(photo24MP());
        benchmark::DoNotOptimize(preview);
    }
}
BENCHMARK(BM_ColorPreviewSetUp)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompositeFullSize24MP(benchmark::State& state)
{
    const QImage background = photo24MP().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QImage subject = photo24MP().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < subject.height(); y += 2)
        std::fill_n(reinterpret_cast<QRgb*>(subject.scanLine(y)), subject.width() / 2, 0u);
    for (auto _ : state) {
        auto out = TemplateCompositor::composite(subject, background, std::nullopt, {0.9, 0.05, -0.02});
        benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_CompositeFullSize24MP)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
