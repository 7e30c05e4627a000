// Cutting the subject out of a 24-megapixel photo end to end (decode, mask,
// cut out, composite onto a plain background), and each of those steps alone,
// to show where the time goes. bench_cutout measures the mask's quality.
#include "compositing/BackgroundRemover.h"
#include "compositing/SegmentationMask.h"
#include "compositing/SegmentationModel.h"
#include "foundation/PlatformImage.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

const QString kModel = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);

// The astronaut fixture enlarged to 6000 x 4000 with fine luminance grain, as
// a camera's JPEG at quality 92 (the grain keeps the decoder honest).
const QByteArray& photoJpeg()
{
    static const QByteArray bytes = [] {
        QImage image = QImage(QStringLiteral(QUORVEX_FIXTURES_DIR "/segmentation/astronaut.png"))
                           .scaled(6000, 4000, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                           .convertToFormat(QImage::Format_RGB32);
        quint32 seed = 12345;
        for (int y = 0; y < image.height(); ++y) {
            auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
            for (int x = 0; x < image.width(); ++x) {
                seed = seed * 1664525u + 1013904223u;
                const int g = static_cast<int>((seed >> 16) % 13) - 6;
                line[x] = qRgb(qBound(0, qRed(line[x]) + g, 255), qBound(0, qGreen(line[x]) + g, 255),
                    qBound(0, qBlue(line[x]) + g, 255));
            }
        }
        return PlatformImage::jpegData(image, 0.92).value_or(QByteArray());
    }();
    return bytes;
}

const QImage& photo()
{
    static const QImage image = PlatformImage::from(photoJpeg()).value_or(QImage());
    return image;
}

const SegmentationModel& model()
{
    static const auto loaded = SegmentationModel::shared(kModel);
    if (!loaded) {
        std::fprintf(stderr, "%s\n", qPrintable(loaded.error()));
        std::abort();
    }
    return **loaded;
}

QImage onPlainBackground(const QImage& cutOut)
{
    QImage canvas(cutOut.size(), QImage::Format_RGB32);
    canvas.fill(QColor(40, 90, 160));
    QPainter(&canvas).drawImage(0, 0, cutOut);
    return canvas;
}

void BM_EndToEnd(benchmark::State& state)
{
    model(); // loaded once per process, as in the program
    for (auto _ : state) {
        const auto cut = BackgroundRemover::removeBackground(photoJpeg(), kModel);
        if (!cut)
            state.SkipWithError(qPrintable(cut.error().message()));
        else
            benchmark::DoNotOptimize(onPlainBackground(*cut));
    }
}

void BM_Decode(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(PlatformImage::from(photoJpeg()));
}

// Shrinking the photo to the network's input and running the network.
void BM_MaskAtNetworkSize(benchmark::State& state)
{
    for (auto _ : state)
        benchmark::DoNotOptimize(model().probabilities(photo()));
}

// The network alone, on an input already at its size.
void BM_Network(benchmark::State& state)
{
    const QImage small = photo().scaled(SegmentationModel::kSize, SegmentationModel::kSize);
    for (auto _ : state)
        benchmark::DoNotOptimize(model().probabilities(small));
}

void BM_CutOut(benchmark::State& state)
{
    const QImage mask = *BackgroundRemover::mask(photo(), kModel);
    for (auto _ : state)
        benchmark::DoNotOptimize(SegmentationMask::cutOut(photo(), mask));
}

void BM_CompositeOnPlain(benchmark::State& state)
{
    const QImage cut = *BackgroundRemover::removeBackground(photo(), kModel);
    for (auto _ : state)
        benchmark::DoNotOptimize(onPlainBackground(cut));
}

} // namespace

BENCHMARK(BM_EndToEnd)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Decode)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MaskAtNetworkSize)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Network)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutOut)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CompositeOnPlain)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
