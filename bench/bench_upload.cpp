// HTTP upload of 100 photos of 8 MB, each its own, to the service stand-in
// (its own process): our upload queue against `curl -F` posting the same
// photo files and the same data.xml to the same stand-in, paired in one run.
// The photos go in rounds, a share to curl and a share to our queue by turns
// (who goes first alternates), so that a machine other work loads weighs on
// both alike. Measured on loopback and over a link 20 ms away each way
// (scripts/slow-link: a vde wirefilter between two network namespaces; the
// program runs itself again inside one when it can, else says why not).
//
// Reported: throughput over the whole run and for the median post, the GUI
// thread's longest stall while our queue ran (its wall time, and the
// thread's own CPU time in that gap, from the kernel's scheduler
// statistics), the most CPU time one gap held, and the machine's load.
// Goals: over the 20 ms link ours at least 1.1 x curl's throughput; the GUI
// thread's own CPU time in any gap at most 16 ms. The files live on a tmpfs
// (/dev/shm) where there is one: the bench writes gigabytes.
#include "BenchSupport.h"

#include "foundation/PropertyList.h"
#include "upload/UploadManager.h"
#include "upload/UploadRequest.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QSet>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

#include <unistd.h>

namespace {

// QUORVEX_BENCH_PHOTOS sets another count for a quick look.
const int kPhotos
    = qEnvironmentVariableIsSet("QUORVEX_BENCH_PHOTOS") ? qEnvironmentVariableIntValue("QUORVEX_BENCH_PHOTOS") : 100;
constexpr int kRounds = 4;
constexpr qsizetype kPhotoBytes = 8 * 1024 * 1024;
constexpr double kRequiredRatioAt20ms = 1.1;
constexpr double kLongestGuiCpuMs = 16;
const UploadRequest::Metadata kMetadata{{QStringLiteral("code"), QStringLiteral("AB12")}};

QString scratchBase()
{
    return QFileInfo(QStringLiteral("/dev/shm")).isWritable() ? QStringLiteral("/dev/shm") : QDir::tempPath();
}

struct Stub {
    QProcess process;
    QString storage;
    QString url;

    Stub(const QString& storageDir, const QString& host, const QStringList& prefix)
        : storage(storageDir)
    {
        QStringList command = prefix;
        command << QStringLiteral(QUORVEX_SERVICE_STUB) << QStringLiteral("--storage") << storage
                << QStringLiteral("--listen") << host;
        process.setProgram(command.takeFirst());
        process.setArguments(command);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        process.waitForReadyRead(10000);
        const QString base = QString::fromUtf8(process.readLine()).trimmed();
        if (base.startsWith(QLatin1String("http://")))
            url = base + QStringLiteral("/upload");
    }
    ~Stub()
    {
        process.kill();
        process.waitForFinished();
    }
    /// What it stored and recorded so far; gigabytes otherwise.
    void forget() const
    {
        for (const QString& folder : {QStringLiteral("uploads"), QStringLiteral("requests")}) {
            QDir dir(storage + QLatin1Char('/') + folder);
            for (const QFileInfo& entry : dir.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot)) {
                if (entry.isDir())
                    QDir(entry.filePath()).removeRecursively();
                else
                    QFile::remove(entry.filePath());
            }
        }
    }
};

/// The photos both sides send, and curl's data.xml: written once.
struct Photos {
    QTemporaryDir dir{scratchBase() + QStringLiteral("/bench_upload-photos-XXXXXX")};
    QStringList paths;
    QString dataXml;

    Photos()
    {
        QByteArray bytes(kPhotoBytes, Qt::Uninitialized);
        for (int i = 0; i < kPhotos; ++i) {
            // Each its own, as a camera's are.
            QRandomGenerator random(quint32(i + 1));
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            bytes[0] = char(0xFF);
            bytes[1] = char(0xD8);
            bytes[bytes.size() - 2] = char(0xFF);
            bytes[bytes.size() - 1] = char(0xD9);
            const QString path = dir.filePath(QStringLiteral("ma%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            paths << path;
        }
        dataXml = dir.filePath(QStringLiteral("data.xml"));
        QFile xml(dataXml);
        xml.open(QIODevice::WriteOnly);
        xml.write(UploadRequest::xmlData(kMetadata));
    }
};

Photos& photos()
{
    static Photos made;
    return made;
}

// Anonymous resident memory in MB (RssAnon).
double residentAnonymous()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("RssAnon:"))
            return line.simplified().split(' ').value(1).toDouble() / 1024.0;
    }
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

struct Link {
    QString name;
    QString host;
    QStringList serverPrefix; // runs the stand-in at the far end
    double requiredRatio = 0; // 0: none
};

/// What one side measured over the whole run.
struct Side {
    double seconds = 0;
    std::vector<double> posts;
    int failures = 0;
};

/// The GUI thread while our queue ran, over every round.
struct GuiThread {
    qint64 longestWallNs = 0;
    qint64 cpuInLongestNs = 0;
    qint64 waitInLongestNs = 0;
    qint64 faultsInLongest = 0;
    qint64 mostCpuNs = 0;
    qint64 mostCpuWallNs = 0;
    qint64 cpuNs = 0;
    double anonMost = 0;

    void take(const bench::StallWatch& watch)
    {
        if (watch.longestNs > longestWallNs) {
            longestWallNs = watch.longestNs;
            cpuInLongestNs = watch.longestCpuNs;
            waitInLongestNs = watch.longestWaitNs;
            faultsInLongest = watch.longestFaults;
        }
        if (watch.mostCpuNs > mostCpuNs) {
            mostCpuNs = watch.mostCpuNs;
            mostCpuWallNs = watch.mostCpuWallNs;
        }
    }
};

void postWithCurl(const QString& url, const QString& photo, Side& curl)
{
    QElapsedTimer clock;
    clock.start();
    QProcess process;
    process.start(QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
            QStringLiteral("%{http_code}"), QStringLiteral("-F"),
            QStringLiteral("imgfile=@%1;type=image/jpeg").arg(photo), QStringLiteral("-F"),
            QStringLiteral("datafile=@%1;type=text/xml").arg(photos().dataXml), url});
    process.waitForFinished(120000);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    curl.seconds += seconds;
    curl.posts.push_back(seconds);
    if (process.exitCode() != 0 || process.readAllStandardOutput() != "200")
        ++curl.failures;
}

void postWithOurQueue(const UploadDestination& destination, const QStringList& share, Side& ours, GuiThread& gui)
{
    const QString queue = destination.queueFolderURL();
    QDir().mkpath(queue);
    for (const QString& photo : share) {
        // The same file, not a copy: the queue deletes its link once it is sent.
        const QString linked = queue + QLatin1Char('/') + QFileInfo(photo).fileName();
        if (::link(QFile::encodeName(photo).constData(), QFile::encodeName(linked).constData()) != 0)
            QFile::copy(photo, linked);
        PropertyList::writeFile(linked + QStringLiteral(".plist"), QVariantMap{{QStringLiteral("code"), "AB12"}},
            PropertyList::Format::xml);
    }

    bench::StallWatch stall(std::chrono::milliseconds(2));
    const qint64 cpuBefore = bench::ThreadCpuClock::nsecs();
    QElapsedTimer clock;
    clock.start();
    UploadManager manager(destination);
    QHash<QUuid, qint64> started;
    QSet<QUuid> done;
    QObject::connect(&manager, &UploadManager::itemsChanged, [&] {
        for (const UploadItem& item : manager.items()) {
            const UploadItemState state = manager.stateOf(item);
            if (state == UploadItemState::uploading && !started.contains(item.id)) {
                started.insert(item.id, clock.nsecsElapsed());
            } else if ((state == UploadItemState::completed || state == UploadItemState::failed)
                && !done.contains(item.id)) {
                done.insert(item.id);
                if (state == UploadItemState::failed)
                    ++ours.failures;
                else if (started.contains(item.id))
                    ours.posts.push_back(double(clock.nsecsElapsed() - started.value(item.id)) / 1e9);
            }
        }
    });
    manager.startScanning();
    // The folder is listed only once every photo was answered: listing it
    // every 2 ms would hold up the thread.
    const bool emptied = bench::waitUntil(
        [&] {
            return done.size() >= share.size() && manager.state() == UploadManager::ManagerState::idle
                && QDir(queue).entryList(QDir::Files).isEmpty();
        },
        1200000);
    ours.seconds += double(clock.nsecsElapsed()) / 1e9;
    stall.stop();
    gui.cpuNs += bench::ThreadCpuClock::nsecs() - cpuBefore;
    gui.take(stall);
    gui.anonMost = std::max(gui.anonMost, residentAnonymous());
    if (!emptied)
        ours.failures += int(share.size() - done.size());
}

void HttpUploadAgainstCurlF(benchmark::State& state, const Link& link)
{
    QTemporaryDir dir(scratchBase() + QStringLiteral("/bench_upload-XXXXXX"));
    Stub stub(dir.filePath(QStringLiteral("stub")), link.host, link.serverPrefix);
    if (stub.url.isEmpty()) {
        state.SkipWithError("the service stand-in did not start");
        return;
    }
    // It makes its images before it takes the first request: no post waits for that.
    QProcess::execute(QStringLiteral("curl"),
        {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
            QString(stub.url).replace(QLatin1String("/upload"), QLatin1String("/terms"))});
    UploadDestination destination = UploadDestination::fallback(DestinationKind::http);
    destination.queueFolderName = QStringLiteral("bench-queue");
    destination.postAction = PostUploadAction::deleteFiles;
    destination.autoRetry = false;
    destination.http = UploadDestination::HTTPConfig{stub.url};
    const QStringList& all = photos().paths;
    const double megabytes = double(kPhotos) * double(kPhotoBytes) / 1e6;

    for (auto _ : state) {
        const double loadBefore = bench::loadAverage();
        Side curl;
        Side ours;
        GuiThread gui;
        for (int round = 0; round < kRounds; ++round) {
            const int from = round * kPhotos / kRounds;
            const QStringList share = all.mid(from, (round + 1) * kPhotos / kRounds - from);
            for (int turn = 0; turn < 2; ++turn) {
                if ((turn == 0) == (round % 2 == 0)) {
                    for (const QString& photo : share)
                        postWithCurl(stub.url, photo, curl);
                } else {
                    postWithOurQueue(destination, share, ours, gui);
                }
                stub.forget();
            }
        }
        const double loadAfter = bench::loadAverage();
        if (curl.failures > 0 || ours.failures > 0)
            state.SkipWithError("not every post was answered 200");

        const double ratio = curl.seconds / ours.seconds;
        const double postMegabytes = double(kPhotoBytes) / 1e6;
        const double curlPost = postMegabytes / median(curl.posts);
        const double ourPost = ours.posts.empty() ? 0 : postMegabytes / median(ours.posts);
        const double wallMs = double(gui.longestWallNs) / 1e6;
        const double cpuInWallMs = double(gui.cpuInLongestNs) / 1e6;
        const double waitInWallMs = double(gui.waitInLongestNs) / 1e6;
        const double mostCpuMs = double(gui.mostCpuNs) / 1e6;
        state.counters["ours_MB_per_s"] = megabytes / ours.seconds;
        state.counters["curl_MB_per_s"] = megabytes / curl.seconds;
        state.counters["ratio"] = ratio;
        state.counters["post_ratio"] = curlPost > 0 ? ourPost / curlPost : 0;
        state.counters["stall_wall_ms"] = wallMs;
        state.counters["stall_cpu_ms"] = cpuInWallMs;
        state.counters["stall_wait_ms"] = waitInWallMs;
        state.counters["most_cpu_in_a_gap_ms"] = mostCpuMs;
        state.counters["load"] = (loadBefore + loadAfter) / 2;
        std::fprintf(stderr,
            "%s: %d photos of 8 MB in %d rounds, curl -F and our queue by turns; load %.1f at the start, %.1f at "
            "the end (%d cores)\n"
            "  whole run: ours %.1f MB/s, curl -F %.1f MB/s, ratio %.2f%s\n"
            "  one post (median): ours %.1f MB/s, curl -F %.1f MB/s, ratio %.2f\n"
            "  GUI thread while ours ran: longest gap %.1f ms wall, %.1f ms of it on the CPU, %.1f ms waiting for "
            "one, %lld page faults read from disk; most CPU in one gap %.1f ms (of %.1f ms wall); busy %.0f ms in all; "
            "anonymous resident at most "
            "%.0f MB\n",
            qPrintable(link.name), kPhotos, kRounds, loadBefore, loadAfter, int(sysconf(_SC_NPROCESSORS_ONLN)),
            megabytes / ours.seconds, megabytes / curl.seconds, ratio,
            link.requiredRatio > 0 ? qPrintable(QStringLiteral(" (goal %1)").arg(link.requiredRatio)) : "", ourPost,
            curlPost, curlPost > 0 ? ourPost / curlPost : 0, wallMs, cpuInWallMs, waitInWallMs,
            static_cast<long long>(gui.faultsInLongest), mostCpuMs, double(gui.mostCpuWallNs) / 1e6,
            double(gui.cpuNs) / 1e6, gui.anonMost);
        if (link.requiredRatio > 0 && ratio < link.requiredRatio)
            state.SkipWithError("below the goal of curl's throughput");
        if (mostCpuMs > kLongestGuiCpuMs)
            state.SkipWithError("the GUI thread spent more than 16 ms on the CPU in one gap");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Once, into a network namespace with a host 20 ms away; the script runs
    // the bench here, saying why, when it cannot make one.
    if (!qEnvironmentVariableIsSet("QUORVEX_SLOW_LINK_INSIDE")
        && !qEnvironmentVariableIsSet("QUORVEX_SLOW_LINK_UNAVAILABLE")
        && !qEnvironmentVariableIsSet("QUORVEX_BENCH_NO_LINK")) {
        std::vector<char*> command{const_cast<char*>(QUORVEX_SLOW_LINK_SCRIPT), const_cast<char*>("--delay"),
            const_cast<char*>("20"), const_cast<char*>("--")};
        for (int i = 0; i < argc; ++i)
            command.push_back(argv[i]);
        command.push_back(nullptr);
        ::execv(QUORVEX_SLOW_LINK_SCRIPT, command.data());
        std::fprintf(stderr, "cannot run %s: the 20 ms link is not measured\n", QUORVEX_SLOW_LINK_SCRIPT);
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(scratchBase() + QStringLiteral("/bench_upload-home-XXXXXX"));
    qputenv("QUORVEX_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QCoreApplication app(argc, argv);

    static const Link loopback{QStringLiteral("loopback"), QStringLiteral("127.0.0.1"), {}, 0};
    benchmark::RegisterBenchmark("HttpUploadAgainstCurlF/loopback", HttpUploadAgainstCurlF, loopback)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    const QString farHost = qEnvironmentVariable("QUORVEX_SLOW_LINK_HOST");
    static Link slow;
    if (!farHost.isEmpty()) {
        slow = {QStringLiteral("%1 ms link").arg(qEnvironmentVariable("QUORVEX_SLOW_LINK_DELAY_MS")), farHost,
            qEnvironmentVariable("QUORVEX_SLOW_LINK_SERVER").split(u' ', Qt::SkipEmptyParts), kRequiredRatioAt20ms};
        benchmark::RegisterBenchmark("HttpUploadAgainstCurlF/20ms", HttpUploadAgainstCurlF, slow)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    } else {
        std::fprintf(stderr, "the 20 ms link is not measured: %s\n",
            qPrintable(qEnvironmentVariable("QUORVEX_SLOW_LINK_UNAVAILABLE", QStringLiteral("not asked for"))));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
