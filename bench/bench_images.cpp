// A 300-pixel thumbnail of a 24-megapixel JPEG: decoding straight at the
// reduced size against decoding in full and scaling down, side by side.
// The photo as stored (the 0.92 JPEG of the camera's): a full decode and then
// the encode, against the decode streamed into the encoder on two threads.
#include "foundation/JpegRecode.h"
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

void BM_StoredPhoto_DecodeThenEncode(benchmark::State& state)
{
    const QByteArray& bytes = jpegOf(int(state.range(0)));
    for (auto _ : state) {
        const auto stored = PlatformImage::jpegData(*PlatformImage::from(bytes), 0.92);
        benchmark::DoNotOptimize(stored->constData());
    }
    state.SetLabel(state.range(0) == 0 ? "photo" : "grainy");
    state.counters["jpegMB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_StoredPhoto_DecodeThenEncode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_StoredPhoto_Streamed(benchmark::State& state)
{
    const QByteArray& bytes = jpegOf(int(state.range(0)));
    for (auto _ : state) {
        const auto stored = PlatformImage::recodedJpeg(bytes, 0.92);
        benchmark::DoNotOptimize(stored->jpeg.constData());
    }
    state.SetLabel(state.range(0) == 0 ? "photo" : "grainy");
    state.counters["jpegMB"] = double(bytes.size()) / 1e6;
}
BENCHMARK(BM_StoredPhoto_Streamed)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

// Prints the ratio of each pair's figures for each picture after the usual table.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration)
                continue;
            const std::string name = run.benchmark_name();
            const bool stored = name.find("StoredPhoto") != std::string::npos;
            const bool slow
                = name.find("FullDecode") != std::string::npos || name.find("ThenEncode") != std::string::npos;
            m_times[stored][slow][run.report_label] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const char* const lines[] = {
            "300-pixel thumbnail of a 24 MP JPEG (%s): full decode + scale %.1f ms, reduced-size decode %.1f ms, "
            "%.2fx faster\n",
            "stored 0.92 JPEG of a 24 MP JPEG (%s): full decode, then encode %.1f ms, decode streamed into the "
            "encoder %.1f ms, %.2fx faster\n",
        };
        for (int stored = 0; stored < 2; ++stored) {
            for (const auto& [label, slow] : m_times[stored][1]) {
                const auto fast = m_times[stored][0].find(label);
                if (fast != m_times[stored][0].end() && fast->second > 0)
                    std::printf(lines[stored], label.c_str(), slow, fast->second, slow / fast->second);
            }
        }
    }

private:
    std::map<std::string, double> m_times[2][2]; // [stored photo][slower way][label]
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
