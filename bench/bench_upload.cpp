// HTTP upload of 100 photos of 8 MB, each its own, to the service stand-in
// (its own process): our upload queue against two curls posting the same
// photo files and the same data.xml to the same stand-in, paired in one run:
// `curl -F ... --next -F ...`, one process for a round's photos that keeps
// its connection from one to the next (what a photographer's script does),
// and `curl -F` once per photo, a new connection each. The photos go in
// rounds, a share to each side by turns (the order turns with the round), so
// that a machine other work loads weighs on all alike. Measured on loopback
// and over links 20 and 50 ms away each way (scripts/slow-link: a vde
// wirefilter between two network namespaces; the program runs itself again
// inside one per delay when it can, else says why not).
//
// Reported: throughput over the whole run and for the median post, our
// queue's own start and end of a round (its making to its first photo on
// its way, its last photo done to idle), the GUI
// thread's longest stall while our queue ran (its wall time, and the
// thread's own CPU time in that gap, from the kernel's scheduler
// statistics), the most CPU time one gap held, and the machine's load.
// Goals: ours at least 1.0 x the throughput of the curl that keeps its
// connection, on every link; the GUI thread's own CPU time in any gap at
// most 16 ms. The files live on a tmpfs (/dev/shm) where there is one: the
// bench writes gigabytes. QUORVEX_BENCH_LINK_DELAYS lists the delays
// ("20 50"); QUORVEX_BENCH_PHOTOS another count for a quick look.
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

#include <sys/wait.h>
#include <unistd.h>

namespace {

// QUORVEX_BENCH_PHOTOS sets another count for a quick look.
const int kPhotos
    = qEnvironmentVariableIsSet("QUORVEX_BENCH_PHOTOS") ? qEnvironmentVariableIntValue("QUORVEX_BENCH_PHOTOS") : 100;
constexpr int kRounds = 4;
constexpr qsizetype kPhotoBytes = 8 * 1024 * 1024;
constexpr double kRequiredRatio = 1.0; // of the curl that keeps its connection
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

/// The photos every side sends, and curl's data.xml: written once, and
/// handed to the runs over the links (QUORVEX_BENCH_PHOTO_DIR).
struct Photos {
    QTemporaryDir dir{scratchBase() + QStringLiteral("/bench_upload-photos-XXXXXX")};
    QString folder;
    QStringList paths;
    QString dataXml;

    Photos()
        : folder(qEnvironmentVariable("QUORVEX_BENCH_PHOTO_DIR", dir.path()))
    {
        dataXml = folder + QStringLiteral("/data.xml");
        const bool given = folder != dir.path();
        QByteArray bytes(kPhotoBytes, Qt::Uninitialized);
        for (int i = 0; i < kPhotos; ++i) {
            const QString path = folder + QStringLiteral("/ma%1.jpg").arg(i, 3, 10, QLatin1Char('0'));
            paths << path;
            if (given)
                continue;
            // Each its own, as a camera's are.
            QRandomGenerator random(quint32(i + 1));
            random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
            bytes[0] = char(0xFF);
            bytes[1] = char(0xD8);
            bytes[bytes.size() - 2] = char(0xFF);
            bytes[bytes.size() - 1] = char(0xD9);
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
        }
        if (given)
            return;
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
};

/// What one side measured over the whole run.
struct Side {
    double seconds = 0;
    std::vector<double> posts;
    int failures = 0;
    // Our queue's own: from its making to its first photo on its way, and
    // from its last photo done to the queue idle and its folder empty.
    double startSeconds = 0;
    double endSeconds = 0;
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

QStringList curlPost(const QString& url, const QString& photo)
{
    return {QStringLiteral("-sS"), QStringLiteral("-o"), QStringLiteral("/dev/null"), QStringLiteral("-w"),
        QStringLiteral("%{http_code}\n"), QStringLiteral("-F"),
        QStringLiteral("imgfile=@%1;type=image/jpeg").arg(photo), QStringLiteral("-F"),
        QStringLiteral("datafile=@%1;type=text/xml").arg(photos().dataXml), url};
}

/// Runs curl with `arguments`; true when it answered 200 to each of `posts`.
bool runCurl(const QStringList& arguments, qsizetype posts)
{
    QProcess process;
    process.start(QStringLiteral("curl"), arguments);
    process.waitForFinished(1200000);
    const QList<QByteArray> codes = process.readAllStandardOutput().trimmed().split('\n');
    return process.exitCode() == 0 && codes.size() == posts
        && std::ranges::all_of(codes, [](const QByteArray& code) { return code == "200"; });
}

/// One curl per photo: a new connection each.
void postWithCurlEach(const QString& url, const QStringList& share, Side& curl)
{
    for (const QString& photo : share) {
        QElapsedTimer clock;
        clock.start();
        const bool ok = runCurl(curlPost(url, photo), 1);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        curl.seconds += seconds;
        curl.posts.push_back(seconds);
        curl.failures += ok ? 0 : 1;
    }
}

/// One curl for the whole share, its photos joined by --next: one connection.
void postWithCurlKeeping(const QString& url, const QStringList& share, Side& curl)
{
    QStringList arguments;
    for (const QString& photo : share) {
        if (!arguments.isEmpty())
            arguments << QStringLiteral("--next");
        arguments << curlPost(url, photo);
    }
    QElapsedTimer clock;
    clock.start();
    const bool ok = runCurl(arguments, share.size());
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    curl.seconds += seconds;
    curl.posts.push_back(seconds / double(share.size()));
    curl.failures += ok ? 0 : int(share.size());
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
    qint64 firstStartNs = -1;
    qint64 lastDoneNs = 0;
    QObject::connect(&manager, &UploadManager::itemsChanged, [&] {
        for (const UploadItem& item : manager.items()) {
            const UploadItemState state = manager.stateOf(item);
            if (state == UploadItemState::uploading && !started.contains(item.id)) {
                started.insert(item.id, clock.nsecsElapsed());
                if (firstStartNs < 0)
                    firstStartNs = clock.nsecsElapsed();
            } else if ((state == UploadItemState::completed || state == UploadItemState::failed)
                && !done.contains(item.id)) {
                done.insert(item.id);
                lastDoneNs = clock.nsecsElapsed();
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
    ours.startSeconds += double(std::max<qint64>(firstStartNs, 0)) / 1e9;
    ours.endSeconds += double(clock.nsecsElapsed() - lastDoneNs) / 1e9;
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
        Side curlEach;
        Side curlKeeping;
        Side ours;
        GuiThread gui;
        for (int round = 0; round < kRounds; ++round) {
            const int from = round * kPhotos / kRounds;
            const QStringList share = all.mid(from, (round + 1) * kPhotos / kRounds - from);
            for (int turn = 0; turn < 3; ++turn) {
                switch ((turn + round) % 3) {
                case 0: postWithCurlKeeping(stub.url, share, curlKeeping); break;
                case 1: postWithOurQueue(destination, share, ours, gui); break;
                case 2: postWithCurlEach(stub.url, share, curlEach); break;
                }
                stub.forget();
            }
        }
        const double loadAfter = bench::loadAverage();
        if (curlEach.failures > 0 || curlKeeping.failures > 0 || ours.failures > 0)
            state.SkipWithError("not every post was answered 200");

        const double ratio = curlKeeping.seconds / ours.seconds;
        const double ratioEach = curlEach.seconds / ours.seconds;
        const double postMegabytes = double(kPhotoBytes) / 1e6;
        const double keepingPost = postMegabytes / median(curlKeeping.posts);
        const double eachPost = postMegabytes / median(curlEach.posts);
        const double ourPost = ours.posts.empty() ? 0 : postMegabytes / median(ours.posts);
        const double wallMs = double(gui.longestWallNs) / 1e6;
        const double cpuInWallMs = double(gui.cpuInLongestNs) / 1e6;
        const double waitInWallMs = double(gui.waitInLongestNs) / 1e6;
        const double mostCpuMs = double(gui.mostCpuNs) / 1e6;
        state.counters["ours_MB_per_s"] = megabytes / ours.seconds;
        state.counters["curl_keeping_MB_per_s"] = megabytes / curlKeeping.seconds;
        state.counters["curl_each_MB_per_s"] = megabytes / curlEach.seconds;
        state.counters["ratio"] = ratio;
        state.counters["ratio_to_curl_each"] = ratioEach;
        state.counters["stall_wall_ms"] = wallMs;
        state.counters["stall_cpu_ms"] = cpuInWallMs;
        state.counters["stall_wait_ms"] = waitInWallMs;
        state.counters["most_cpu_in_a_gap_ms"] = mostCpuMs;
        state.counters["load"] = (loadBefore + loadAfter) / 2;
        std::fprintf(stderr,
            "%s: %d photos of 8 MB in %d rounds, the two curls and our queue by turns; load %.1f at the start, %.1f "
            "at the end (%d cores)\n"
            "  whole run: ours %.1f MB/s; curl -F --next (one connection) %.1f MB/s, ratio %.2f (goal %.1f); "
            "curl -F each (a connection each) %.1f MB/s, ratio %.2f\n"
            "  one post (median): ours %.1f MB/s, curl keeping %.1f MB/s (the run's mean), curl each %.1f MB/s\n"
            "  our queue's own start and end, a round on average: %.0f ms to the first photo on its way, %.0f ms "
            "from the last one done to idle\n"
            "  GUI thread while ours ran: longest gap %.1f ms wall, %.1f ms of it on the CPU, %.1f ms waiting for "
            "one, %lld page faults read from disk; most CPU in one gap %.1f ms (of %.1f ms wall); busy %.0f ms in all; "
            "anonymous resident at most "
            "%.0f MB\n",
            qPrintable(link.name), kPhotos, kRounds, loadBefore, loadAfter, int(sysconf(_SC_NPROCESSORS_ONLN)),
            megabytes / ours.seconds, megabytes / curlKeeping.seconds, ratio, kRequiredRatio,
            megabytes / curlEach.seconds, ratioEach, ourPost, keepingPost, eachPost, ours.startSeconds * 1000 / kRounds,
            ours.endSeconds * 1000 / kRounds, wallMs, cpuInWallMs, waitInWallMs,
            static_cast<long long>(gui.faultsInLongest), mostCpuMs, double(gui.mostCpuWallNs) / 1e6,
            double(gui.cpuNs) / 1e6, gui.anonMost);
        if (ratio < kRequiredRatio)
            state.SkipWithError("below the goal: the curl that keeps its connection is faster");
        if (mostCpuMs > kLongestGuiCpuMs)
            state.SkipWithError("the GUI thread spent more than 16 ms on the CPU in one gap");
    }
}

/// Runs this bench again inside a link `delayMs` away (scripts/slow-link),
/// measuring that link only; waits for it.
void runOverLink(int argc, char** argv, const QString& delayMs)
{
    const QByteArray delay = delayMs.toLatin1();
    std::vector<char*> command{const_cast<char*>(QUORVEX_SLOW_LINK_SCRIPT), const_cast<char*>("--delay"),
        const_cast<char*>(delay.constData()), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i)
        command.push_back(argv[i]);
    command.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("QUORVEX_BENCH_LINK_ONLY", "1", 1);
        ::execv(QUORVEX_SLOW_LINK_SCRIPT, command.data());
        std::fprintf(
            stderr, "cannot run %s: the %s ms link is not measured\n", QUORVEX_SLOW_LINK_SCRIPT, delay.constData());
        ::_exit(127);
    }
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
}

} // namespace

int main(int argc, char** argv)
{
    // Each link in a network namespace of its own, its host the delay away:
    // this bench again, inside, for that link alone (the script runs it here,
    // saying why, when it cannot make one). Loopback is measured here, first.
    const bool insideLink = qEnvironmentVariableIsSet("QUORVEX_BENCH_LINK_ONLY");
    std::vector<char*> arguments(argv, argv + argc); // before the benchmark library takes its own
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir home(scratchBase() + QStringLiteral("/bench_upload-home-XXXXXX"));
    qputenv("QUORVEX_HOME", home.path().toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    {
        QCoreApplication app(argc, argv);
        static const Link loopback{QStringLiteral("loopback"), QStringLiteral("127.0.0.1"), {}};
        const QString farHost = qEnvironmentVariable("QUORVEX_SLOW_LINK_HOST");
        static Link slow;
        if (!insideLink) {
            benchmark::RegisterBenchmark("HttpUploadAgainstCurlF/loopback", HttpUploadAgainstCurlF, loopback)
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->UseRealTime();
        } else if (!farHost.isEmpty()) {
            slow = {QStringLiteral("%1 ms link").arg(qEnvironmentVariable("QUORVEX_SLOW_LINK_DELAY_MS")), farHost,
                qEnvironmentVariable("QUORVEX_SLOW_LINK_SERVER").split(u' ', Qt::SkipEmptyParts)};
            const std::string name
                = "HttpUploadAgainstCurlF/" + qEnvironmentVariable("QUORVEX_SLOW_LINK_DELAY_MS").toStdString() + "ms";
            benchmark::RegisterBenchmark(name.c_str(), HttpUploadAgainstCurlF, slow)
                ->Unit(benchmark::kSecond)
                ->Iterations(1)
                ->UseRealTime();
        } else {
            std::fprintf(stderr, "the link is not measured: %s\n",
                qPrintable(qEnvironmentVariable("QUORVEX_SLOW_LINK_UNAVAILABLE", QStringLiteral("not asked for"))));
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (!insideLink && !qEnvironmentVariableIsSet("QUORVEX_BENCH_NO_LINK")) {
        qputenv("QUORVEX_BENCH_PHOTO_DIR", photos().folder.toUtf8());
        const QString delays = qEnvironmentVariable("QUORVEX_BENCH_LINK_DELAYS", QStringLiteral("20 50"));
        for (const QString& delay : delays.split(u' ', Qt::SkipEmptyParts))
            runOverLink(int(arguments.size()), arguments.data(), delay);
    }
    return 0;
}
