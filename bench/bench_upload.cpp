// HTTP upload of 100 photos of 8 MB to the service stand-in (its own
// process): our upload queue against curl posting the same multipart bodies
// to the same stand-in, in the same run. Ours must reach at least 0.9 of
// curl's throughput; the benchmark reports an error otherwise.
#include "foundation/PropertyList.h"
#include "upload/UploadManager.h"
#include "upload/UploadRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// QUORVEX_BENCH_PHOTOS sets another count for a quick look.
const int kPhotos
    = qEnvironmentVariableIsSet("QUORVEX_BENCH_PHOTOS") ? qEnvironmentVariableIntValue("QUORVEX_BENCH_PHOTOS") : 100;
constexpr qsizetype kPhotoBytes = 8 * 1024 * 1024;
constexpr double kRequiredRatio = 0.9;

struct Stub {
    QProcess process;
    QString url;

    explicit Stub(const QString& storage)
    {
        process.setProgram(QStringLiteral(QUORVEX_SERVICE_STUB));
        process.setArguments({QStringLiteral("--storage"), storage});
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        process.waitForReadyRead(10000);
        url = QString::fromUtf8(process.readLine()).trimmed() + QStringLiteral("/upload");
    }
    ~Stub()
    {
        process.kill();
        process.waitForFinished();
    }
};

void writePhotos(const QString& folder, const QByteArray& bytes)
{
    QDir().mkpath(folder);
    for (int i = 0; i < kPhotos; ++i) {
        const QString path = folder + QStringLiteral("/ma%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        file.close();
        PropertyList::writeFile(path + QStringLiteral(".plist"),
            QVariantMap{{QStringLiteral("code"), QStringLiteral("AB12")}}, PropertyList::Format::xml);
    }
}

void HttpUploadAgainstCurl(benchmark::State& state)
{
    QTemporaryDir dir;
    Stub stub(dir.filePath(QStringLiteral("stub")));
    const QByteArray photo(kPhotoBytes, 'j');
    UploadDestination destination = UploadDestination::fallback(DestinationKind::http);
    destination.queueFolderName = QStringLiteral("bench-queue");
    destination.http = UploadDestination::HTTPConfig{stub.url};

    // curl's bodies are the very bytes our queue sends.
    const QString bodies = dir.filePath(QStringLiteral("bodies"));
    QDir().mkpath(bodies);
    for (int i = 0; i < kPhotos; ++i) {
        QFile out(bodies + QStringLiteral("/%1.body").arg(i));
        out.open(QIODevice::WriteOnly);
        out.write(*UploadRequest::multipartBody(
            photo, QStringLiteral("ma%1.jpg").arg(i), {{"code", "AB12"}}, QStringLiteral("Boundary-BENCH")));
    }
    const double megabytes = double(kPhotos) * double(kPhotoBytes) / 1e6;

    for (auto _ : state) {
        QElapsedTimer curlClock;
        curlClock.start();
        for (int i = 0; i < kPhotos; ++i) {
            QProcess curl;
            curl.start(QStringLiteral("curl"),
                {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: multipart/form-data; boundary=Boundary-BENCH"),
                    QStringLiteral("--data-binary"), QStringLiteral("@") + bodies + QStringLiteral("/%1.body").arg(i),
                    stub.url});
            curl.waitForFinished(60000);
        }
        const double curlSeconds = curlClock.nsecsElapsed() / 1e9;

        state.PauseTiming();
        writePhotos(destination.queueFolderURL(), photo);
        state.ResumeTiming();
        QElapsedTimer ourClock;
        ourClock.start();
        UploadManager manager(destination);
        manager.startScanning();
        const bool emptied = QTest::qWaitFor(
            [&] { return QDir(destination.queueFolderURL()).entryList(QDir::Files).isEmpty(); }, 600000);
        const double ourSeconds = ourClock.nsecsElapsed() / 1e9;
        if (!emptied)
            state.SkipWithError("the queue did not empty");

        const double ratio = curlSeconds / ourSeconds;
        state.counters["ours_MB_per_s"] = megabytes / ourSeconds;
        state.counters["curl_MB_per_s"] = megabytes / curlSeconds;
        state.counters["ratio"] = ratio;
        std::fprintf(stderr, "ours %.1f MB/s, curl %.1f MB/s, ratio %.2f\n", megabytes / ourSeconds,
            megabytes / curlSeconds, ratio);
        if (ratio < kRequiredRatio)
            state.SkipWithError("below 0.9 of curl's throughput");
    }
}

} // namespace

BENCHMARK(HttpUploadAgainstCurl)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home;
    qputenv("QUORVEX_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
