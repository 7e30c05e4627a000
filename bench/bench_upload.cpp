// HTTP upload of 100 photos of 8 MB to the service stand-in (its own
// process): our upload queue against curl posting the same multipart bodies
// to the same stand-in, in the same run. Reported for one post (the median
// post) and for the whole run; ours must reach at least 0.9 of curl's
// throughput over the run, the benchmark reports an error otherwise.
#include "BenchSupport.h"

#include "foundation/PropertyList.h"
#include "upload/UploadManager.h"
#include "upload/UploadRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <vector>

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

// Anonymous and file-backed resident memory in MB (RssAnon, RssFile).
std::pair<double, double> residentParts()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return {0, 0};
    double anon = 0;
    double file = 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2)
            continue;
        if (fields[0] == "RssAnon:")
            anon = fields[1].toDouble() / 1024.0;
        else if (fields[0] == "RssFile:")
            file = fields[1].toDouble() / 1024.0;
    }
    return {anon, file};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

void HttpUploadAgainstCurl(benchmark::State& state)
{
    QTemporaryDir dir;
    Stub stub(dir.filePath(QStringLiteral("stub")));
    // Framed as a JPEG is (start and end markers): the queue sends only whole photos.
    const QByteArray photo = "\xFF\xD8" + QByteArray(kPhotoBytes - 4, 'j') + "\xFF\xD9";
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
    const double postMegabytes = double(kPhotoBytes) / 1e6;
    const double megabytes = double(kPhotos) * postMegabytes;

    for (auto _ : state) {
        std::vector<double> curlPosts;
        QElapsedTimer curlClock;
        curlClock.start();
        for (int i = 0; i < kPhotos; ++i) {
            QElapsedTimer post;
            post.start();
            QProcess curl;
            curl.start(QStringLiteral("curl"),
                {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-H"),
                    QStringLiteral("Content-Type: multipart/form-data; boundary=Boundary-BENCH"),
                    QStringLiteral("--data-binary"), QStringLiteral("@") + bodies + QStringLiteral("/%1.body").arg(i),
                    stub.url});
            curl.waitForFinished(60000);
            curlPosts.push_back(double(post.nsecsElapsed()) / 1e9);
        }
        const double curlSeconds = double(curlClock.nsecsElapsed()) / 1e9;

        state.PauseTiming();
        writePhotos(destination.queueFolderURL(), photo);
        state.ResumeTiming();
        QElapsedTimer ourClock;
        ourClock.start();
        UploadManager manager(destination);
        // Each post from the moment its item starts uploading to its answer.
        std::vector<double> ourPosts;
        QHash<QUuid, qint64> started;
        // Resident memory while posts run: it must not grow with the photos.
        double anonAtTenth = 0;
        double anonMost = 0;
        double fileMost = 0;
        QObject::connect(&manager, &UploadManager::itemsChanged, [&] {
            const auto [anon, file] = residentParts();
            anonMost = std::max(anonMost, anon);
            fileMost = std::max(fileMost, file);
            if (ourPosts.size() == 10 && anonAtTenth == 0)
                anonAtTenth = anon;
            for (const UploadItem& item : manager.items()) {
                if (item.state == UploadItemState::uploading && !started.contains(item.id))
                    started.insert(item.id, ourClock.nsecsElapsed());
                else if (item.state == UploadItemState::completed && started.contains(item.id))
                    ourPosts.push_back(double(ourClock.nsecsElapsed() - started.take(item.id)) / 1e9);
            }
        });
        // Posts run on this thread: how long it went without turning its
        // loop (a tick every 2 ms, as the wait below polls; 0 ms would spin).
        bench::StallWatch stall(std::chrono::milliseconds(2));
        manager.startScanning();
        // The folder is listed only once every photo was answered: listing
        // it every 2 ms would hold up the thread that feeds the upload.
        const bool emptied = bench::waitUntil(
            [&] {
                return std::ssize(ourPosts) >= kPhotos
                    && QDir(destination.queueFolderURL()).entryList(QDir::Files).isEmpty();
            },
            600000);
        const double ourSeconds = double(ourClock.nsecsElapsed()) / 1e9;
        stall.stop();
        const double anonAtEnd = residentParts().first;
        if (!emptied)
            state.SkipWithError("the queue did not empty");

        const double ratio = curlSeconds / ourSeconds;
        const double curlPost = postMegabytes / median(curlPosts);
        const double ourPost = ourPosts.empty() ? 0 : postMegabytes / median(ourPosts);
        state.counters["ours_MB_per_s"] = megabytes / ourSeconds;
        state.counters["curl_MB_per_s"] = megabytes / curlSeconds;
        state.counters["ratio"] = ratio;
        state.counters["ours_post_MB_per_s"] = ourPost;
        state.counters["curl_post_MB_per_s"] = curlPost;
        state.counters["post_ratio"] = curlPost > 0 ? ourPost / curlPost : 0;
        state.counters["anon_MB_most"] = anonMost;
        state.counters["file_MB_most"] = fileMost;
        state.counters["longest_stall_ms"] = double(stall.longestNs) / 1e6;
        std::fprintf(stderr,
            "resident while posting: anonymous at most %.1f MB (%.1f after 10 posts, %.1f at the end), "
            "file-backed at most %.1f MB\n",
            anonMost, anonAtTenth, anonAtEnd, fileMost);
        std::fprintf(stderr,
            "whole run: ours %.1f MB/s, curl %.1f MB/s, ratio %.2f\n"
            "one post (median): ours %.1f MB/s, curl %.1f MB/s, ratio %.2f\n"
            "longest the GUI thread went without turning its loop while posting: %.1f ms\n",
            megabytes / ourSeconds, megabytes / curlSeconds, ratio, ourPost, curlPost,
            curlPost > 0 ? ourPost / curlPost : 0, double(stall.longestNs) / 1e6);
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
