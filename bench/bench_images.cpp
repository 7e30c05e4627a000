// A 300-pixel thumbnail of a 24-megapixel JPEG: decoding straight at the
// reduced size against decoding in full and scaling down, side by side.
#include "foundation/PlatformImage.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QImageWriter>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>

namespace {

// 6000 x 4000, encoded at quality 92. The "photo" has soft light, rings,
// hard-edged tiles and fine luminance grain, like an evenly lit portrait
// background; "grainy" adds strong colour noise to every pixel, the worst case
// for the decoder, whose entropy decoding cannot be skipped at any size.
QByteArray makeJpeg(int grainAmplitude, bool colourGrain)
{
    QImage image(6000, 4000, QImage::Format_RGB32);
    quint32 seed = 12345;
    const auto grain = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int((seed >> 16) % (2 * grainAmplitude + 1)) - grainAmplitude;
    };
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const double dx = (x - 3000) / 3000.0, dy = (y - 2000) / 2000.0;
            const double r = std::sqrt(dx * dx + dy * dy);
            const int base = int(180 - 90 * r + 30 * std::sin(r * 40));
            const int tile = ((x / 200 + y / 200) % 2) * 40;
            const int g = grain();
            line[x] = qRgb(qBound(0, base + x * 40 / 6000 + g, 255),
                qBound(0, base - 20 + y * 30 / 4000 + (colourGrain ? grain() : g), 255),
                qBound(0, base - 40 + tile + (colourGrain ? grain() : g), 255));
        }
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(92);
    writer.write(image);
    return out;
}

const QByteArray& jpegOf(int kind)
{
    static const QByteArray photo = makeJpeg(2, false);
    static const QByteArray grainy = makeJpeg(8, true);
    return kind == 0 ? photo : grainy;
}

constexpr double kTarget = 300;

void BM_Thumbnail_FullDecodeThenScale(benchmark::State& state)
{
    const QByteArray& bytes = jpegOf(int(state.range(0)));
    for (auto _ : state) {
        const auto full = PlatformImage::from(bytes);
        QImage thumb = PlatformImage::resizedForThumbnail(*full, kTarget);
        benchmark::DoNotOptimize(thumb.constBits());
    }
    state.SetLabel(state.range(0) == 0 ? "photo" : "grainy");
    state.counters["jpegMB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_Thumbnail_FullDecodeThenScale)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_Thumbnail_ReducedSizeDecode(benchmark::State& state)
{
    const QByteArray& bytes = jpegOf(int(state.range(0)));
    for (auto _ : state) {
        const auto thumb = PlatformImage::thumbnail(bytes, kTarget);
        benchmark::DoNotOptimize(thumb->constBits());
    }
    state.SetLabel(state.range(0) == 0 ? "photo" : "grainy");
    state.counters["jpegMB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_Thumbnail_ReducedSizeDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints the ratio of the two figures for each picture after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const bool full = name.find("FullDecode") != std::string::npos;
            (full ? m_full : m_reduced)[run.report_label] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        for (const auto& [label, full] : m_full) {
            const auto reduced = m_reduced.find(label);
            if (reduced != m_reduced.end() && reduced->second > 0)
                std::printf("300-pixel thumbnail of a 24 MP JPEG (%s): full decode + scale %.1f ms, "
                            "reduced-size decode %.1f ms, %.1fx faster\n",
                    label.c_str(), full, reduced->second, full / reduced->second);
        }
    }

private:
    std::map<std::string, double> m_full, m_reduced;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv); // image plugins are found through the application
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
