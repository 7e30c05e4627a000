// A VRAX Outputs folder of 1,000 canvas files and a Packages folder of 300
// packages with four embedded canvases each: the time one browser reload
// takes to list and read the whole folder (the work done off the GUI thread).
#include "betatools/VraxFileBrowser.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

constexpr int kCanvases = 1000;
constexpr int kPackages = 300;

// Gives a bare output element with no root of its own, so a caller has to wrap it before it is a
// whole file. Only the name changes with `n`; each one carries two destinations, a printer and a
// file path.
QByteArray canvasOutput(int n)
{
    return QByteArray("<output name=\"Canvas ") + QByteArray::number(n)
        + "\" url=\"Outputs/c.xml\"><whattoprint>composite</whattoprint><photoEffect>none</photoEffect>"
          "<template id=\"portrait\"><filepath>Templates/Preview Templates/Samples/p.xml</filepath></template>"
          "<destination type=\"printer\"><queue>Q</queue><model>DS620</model><papersize>4x6</papersize>"
          "<copies>2</copies><ribbon>#336699</ribbon></destination>"
          "<destination type=\"filepath\"><filepath>/srv/out</filepath></destination>"
          "<borderColor>#CC3333</borderColor></output>";
}

// Writes file0.xml up to file(files - 1).xml, asking `content` once for each index. The returned
// path lies inside `dir`, so the caller must keep `dir` alive while it uses the folder: its
// destructor removes the tree.
QString makeFolder(QTemporaryDir& dir, const char* name, int files, const std::function<QByteArray(int)>& content)
{
    const QString folder = dir.filePath(QString::fromLatin1(name));
    // filePath() only composes the name; without this the opens below would fail.
    QDir().mkpath(folder);
    for (int n = 0; n < files; ++n) {
        QFile file(folder + QStringLiteral("/file%1.xml").arg(n));
        file.open(QIODevice::WriteOnly);
        file.write(content(n));
    }
    return folder;
}

void BM_ReloadCanvasFolder(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = makeFolder(dir, "Outputs", kCanvases, [](int n) {
        return QByteArray("<data name=\"C") + QByteArray::number(n) + "\">" + canvasOutput(n) + "</data>";
    });
    // Only this loop is timed, so writing the files above does not count. Every pass reads the
    // same unchanged files.
    for (auto _ : state) {
        auto result = VraxBrowserLoading::load(VraxBrowserKind::canvas, folder);
        benchmark::DoNotOptimize(result);
    }
    // The count is per pass: the library multiplies it by the passes and divides by the time, so
    // 1000 files at 50 ms a pass give 20,000 per second.
    state.counters["files_per_s"]
        = benchmark::Counter(double(kCanvases), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReloadCanvasFolder)->Unit(benchmark::kMillisecond);

void BM_ReloadPackageFolder(benchmark::State& state)
{
    QTemporaryDir dir;
    const QString folder = makeFolder(dir, "Packages", kPackages, [](int n) {
        QByteArray xml = "<data name=\"P" + QByteArray::number(n)
            + "\" plucode=\"PLU\"><package><price>"
              "<quantity start=\"1\">12.50</quantity><quantity start=\"10\">9.90</quantity></price>";
        // Every package holds the same four, Canvas 0 to Canvas 3: 1,200 over the 300 files.
        for (int c = 0; c < 4; ++c)
            xml += canvasOutput(c);
        return xml + "</package></data>";
    });
    for (auto _ : state) {
        auto result = VraxBrowserLoading::load(VraxBrowserKind::package, folder);
        benchmark::DoNotOptimize(result);
    }
    // Counts package files, not the canvases embedded in them.
    state.counters["files_per_s"]
        = benchmark::Counter(double(kPackages), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ReloadPackageFolder)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Takes the benchmark flags out of argv, so it has to come before the run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
