// SFTP upload of 10 photos of 25 MiB, each its own, to OpenSSH's sshd (its
// own process, a throw-away user and host key): our SFTP queue, which sends
// a pass over one connection, against OpenSSH's own `sftp -b` putting the
// same files in one session, and beside both our client opening a
// connection per photo (as the queue sent before). By turns in rounds, who
// goes first changing each round, so that a machine other work loads weighs
// on all alike. On loopback and over a link 20 ms away each way
// (scripts/slow-link: a vde wirefilter between two network namespaces; the
// program runs itself again inside one when it can, else says why not);
// `scripts/slow-link --delay 50 -- bench_sftp` measures a link 50 ms away.
//
// Reported: each side's throughput over all rounds and its median round, the
// ratios, the GUI thread's most CPU time in one gap while the queue sent,
// and the machine's load. Goal: the queue at least 1.0 x `sftp -b` on both
// links. Needs root (sshd, the test user, the namespaces). The files live on
// a tmpfs (/dev/shm) where there is one.
#include "BenchSupport.h"

#include "foundation/PropertyList.h"
#include "sftp/NativeSFTPBackend.h"
#include "support/PhotoBytes.h"
#include "support/SshdPeer.h"
#include "support/SshdTrust.h"
#include "upload/SFTPQueueManager.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// QUORVEX_BENCH_PHOTOS and QUORVEX_BENCH_ROUNDS set others for a quick look.
const int kPhotos
    = qEnvironmentVariableIsSet("QUORVEX_BENCH_PHOTOS") ? qEnvironmentVariableIntValue("QUORVEX_BENCH_PHOTOS") : 10;
const int kRounds
    = qEnvironmentVariableIsSet("QUORVEX_BENCH_ROUNDS") ? qEnvironmentVariableIntValue("QUORVEX_BENCH_ROUNDS") : 3;
constexpr qsizetype kPhotoBytes = 25 * 1024 * 1024;
constexpr double kRequiredRatio = 1.0;

using bench::scratchBase;

/// The photos every side sends: written once, each its own.
struct Photos {
    QTemporaryDir dir{scratchBase() + QStringLiteral("/bench_sftp-photos-XXXXXX")};
    QStringList paths;

    Photos()
    {
        for (int i = 0; i < kPhotos; ++i) {
            const QByteArray bytes = testsupport::photoBytes(kPhotoBytes, quint32(i + 1));
            const QString path = dir.filePath(QStringLiteral("ma%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
            QFile file(path);
            file.open(QIODevice::WriteOnly);
            file.write(bytes);
            paths << path;
        }
    }
};

Photos& photos()
{
    static Photos made;
    return made;
}

struct Link {
    QString name;
    QString host;
    QStringList serverPrefix; // runs sshd at the far end
};

/// One side's rounds.
struct Side {
    std::vector<double> rounds;
    int failures = 0;
    double seconds() const
    {
        double sum = 0;
        for (double s : rounds)
            sum += s;
        return sum;
    }
    double median() const
    {
        std::vector<double> sorted = rounds;
        std::ranges::sort(sorted);
        return sorted.empty() ? 0 : sorted[sorted.size() / 2];
    }
};

struct Server {
    SshdPeer sshd;
    QString error;
    QString target; // where the files go
    QString knownHosts;
    SFTPConfiguration config;

    Server(const Link& link, const QString& home)
    {
        sshd.setListenAddress(link.host, link.serverPrefix);
        if (auto started = sshd.start(); !started) {
            error = started.error();
            return;
        }
        target = sshd.root() + QStringLiteral("/upload");
        QDir().mkpath(target);
        sshd.handOver(target);
        knownHosts = home + QStringLiteral("/known_hosts");
        trustPeer(sshd, knownHosts);
        trustPeer(sshd); // the queue's manager reads the program's own file
        config.host = link.host;
        config.port = sshd.port();
        config.username = SshdPeer::user();
        config.password = SshdPeer::password();
        config.remoteBasePath = target;
    }

    /// Empties the target folder between turns; each side starts on an empty one.
    void forget() const
    {
        for (const QString& name : QDir(target).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(target + QLatin1Char('/') + name);
    }
    bool holdsAll() const
    {
        for (const QString& photo : photos().paths) {
            if (QFileInfo(target + QLatin1Char('/') + QFileInfo(photo).fileName()).size() != kPhotoBytes)
                return false;
        }
        return true;
    }
};

void sendWithOpenSsh(const Server& server, Side& side)
{
    const QString batch = QFileInfo(photos().paths.first()).path() + QStringLiteral("/batch");
    QFile out(batch);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    for (const QString& photo : photos().paths)
        out.write(("put " + photo + ' ' + server.target + '/' + QFileInfo(photo).fileName() + '\n').toLocal8Bit());
    out.close();
    QProcess sftp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSHPASS"), SshdPeer::password());
    sftp.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    sftp.start(QStringLiteral("sshpass"),
        {QStringLiteral("-e"), QStringLiteral("sftp"), QStringLiteral("-q"), QStringLiteral("-o"),
            QStringLiteral("BatchMode=no"), QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"),
            QStringLiteral("PubkeyAuthentication=no"), QStringLiteral("-P"), QString::number(server.config.port),
            QStringLiteral("-b"), batch, SshdPeer::user() + u'@' + server.config.host});
    sftp.waitForFinished(1200000);
    side.rounds.push_back(double(clock.nsecsElapsed()) / 1e9);
    if (sftp.exitStatus() != QProcess::NormalExit || sftp.exitCode() != 0 || !server.holdsAll())
        ++side.failures;
}

/// How the queue sent before: a connection for each photo.
void sendConnectionPerPhoto(const Server& server, Side& side)
{
    QElapsedTimer clock;
    clock.start();
    for (const QString& photo : photos().paths) {
        NativeSFTPBackend backend(server.knownHosts);
        if (!backend.upload(photo, std::nullopt, std::nullopt, server.config, {}, {}).success)
            ++side.failures;
    }
    side.rounds.push_back(double(clock.nsecsElapsed()) / 1e9);
}

void sendWithOurQueue(const Server& server, Side& side, qint64& mostGuiCpuNs)
{
    UploadDestination destination = UploadDestination::fallback(DestinationKind::sftp);
    destination.queueFolderName = QStringLiteral("bench-sftp-queue");
    destination.postAction = PostUploadAction::deleteFiles;
    destination.autoRetry = false;
    const QString queue = destination.queueFolderURL();
    QDir().mkpath(queue);
    for (const QString& photo : photos().paths) {
        // The same file, not a copy: the queue deletes its link once it is sent.
        const QString linked = queue + QLatin1Char('/') + QFileInfo(photo).fileName();
        if (::link(QFile::encodeName(photo).constData(), QFile::encodeName(linked).constData()) != 0)
            QFile::copy(photo, linked);
        PropertyList::writeFile(linked + QStringLiteral(".plist"), QVariantMap{{QStringLiteral("code"), "AB12"}},
            PropertyList::Format::xml);
    }
    SFTPQueueManager manager(destination);
    const SFTPConfiguration config = server.config;
    manager.setConfigurationSource([config] { return QtFuture::makeReadyFuture(config); });
    // A sent photo leaves the list 2 s after it is done: each is counted as it ends.
    QSet<QUuid> ended;
    QObject::connect(&manager, &SFTPQueueManager::itemsChanged, [&] {
        for (const SFTPQueueManager::Item& item : manager.items()) {
            if (item.state == SFTPQueueManager::State::completed || item.state == SFTPQueueManager::State::failed)
                ended.insert(item.id);
        }
    });
    bench::StallWatch watch(std::chrono::milliseconds(2));
    QElapsedTimer clock;
    clock.start();
    manager.kick();
    // The folder is listed only after every photo was answered: listing it every 2 ms would hold the thread up.
    const bool emptied = bench::waitUntil(
        [&] {
            return ended.size() >= kPhotos && manager.managerState() == SFTPQueueManager::ManagerState::idle
                && QDir(queue).entryList(QDir::Files).isEmpty();
        },
        1200000);
    side.rounds.push_back(double(clock.nsecsElapsed()) / 1e9);
    watch.stop();
    mostGuiCpuNs = std::max(mostGuiCpuNs, watch.mostCpuNs);
    side.failures += int(manager.failedCount());
    if (!emptied || !server.holdsAll())
        ++side.failures;
}

void SftpQueueAgainstOpenSsh(benchmark::State& state, const Link& link)
{
    QTemporaryDir home(scratchBase() + QStringLiteral("/bench_sftp-home-XXXXXX"));
    Server server(link, home.path());
    if (!server.error.isEmpty()) {
        state.SkipWithError(server.error.toStdString().c_str());
        return;
    }
    const double megabytes = double(kPhotos) * double(kPhotoBytes) / 1e6;
    for (auto _ : state) {
        const double loadBefore = bench::loadAverage();
        Side openssh;
        Side queue;
        Side perPhoto;
        qint64 mostGuiCpuNs = 0;
        for (int round = 0; round < kRounds; ++round) {
            // Who goes first turns with each round.
            for (int turn = 0; turn < 3; ++turn) {
                switch ((turn + round) % 3) {
                case 0: sendWithOpenSsh(server, openssh); break;
                case 1: sendWithOurQueue(server, queue, mostGuiCpuNs); break;
                default: sendConnectionPerPhoto(server, perPhoto); break;
                }
                server.forget();
            }
        }
        const double loadAfter = bench::loadAverage();
        if (openssh.failures > 0 || queue.failures > 0 || perPhoto.failures > 0)
            state.SkipWithError("not every photo arrived whole");
        const double ratio = openssh.seconds() / queue.seconds();
        const double before = openssh.seconds() / perPhoto.seconds();
        state.counters["queue_MB_per_s"] = megabytes * kRounds / queue.seconds();
        state.counters["openssh_MB_per_s"] = megabytes * kRounds / openssh.seconds();
        state.counters["per_photo_MB_per_s"] = megabytes * kRounds / perPhoto.seconds();
        state.counters["ratio"] = ratio;
        state.counters["ratio_before"] = before;
        state.counters["gui_most_cpu_ms"] = double(mostGuiCpuNs) / 1e6;
        state.counters["load"] = (loadBefore + loadAfter) / 2;
        std::fprintf(stderr,
            "%s: %d photos of 25 MiB, %d rounds, by turns; load %.1f at the start, %.1f at the end (%d cores)\n"
            "  all rounds: queue (one connection) %.1f MB/s, sftp -b %.1f MB/s, a connection per photo %.1f MB/s\n"
            "  queue / sftp -b %.2f (goal %.1f); a connection per photo / sftp -b %.2f\n"
            "  median round: queue %.2f s, sftp -b %.2f s, a connection per photo %.2f s\n"
            "  GUI thread while the queue sent: most CPU in one gap %.1f ms\n",
            qPrintable(link.name), kPhotos, kRounds, loadBefore, loadAfter, int(sysconf(_SC_NPROCESSORS_ONLN)),
            megabytes * kRounds / queue.seconds(), megabytes * kRounds / openssh.seconds(),
            megabytes * kRounds / perPhoto.seconds(), ratio, kRequiredRatio, before, queue.median(), openssh.median(),
            perPhoto.median(), double(mostGuiCpuNs) / 1e6);
        if (ratio < kRequiredRatio)
            state.SkipWithError("below the goal of OpenSSH's sftp -b");
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Once, into a network namespace with a host 20 ms away; the script runs
    // the bench here, saying why, when it cannot make one.
    bench::runOverSlowLink(argc, argv, QUORVEX_SLOW_LINK_SCRIPT, "20");
    QTemporaryDir home(scratchBase() + QStringLiteral("/bench_sftp-XXXXXX"));
    qputenv("QUORVEX_HOME", (home.path() + QStringLiteral("/Documents")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    // sshd's folders (the server's side of every upload) on the tmpfs too.
    qputenv("TMPDIR", scratchBase().toUtf8());
    QCoreApplication app(argc, argv);

    static const Link loopback{QStringLiteral("loopback"), QStringLiteral("127.0.0.1"), {}};
    benchmark::RegisterBenchmark("SftpQueueAgainstOpenSsh/loopback", SftpQueueAgainstOpenSsh, loopback)
        ->Unit(benchmark::kSecond)
        ->Iterations(1)
        ->UseRealTime();
    const QString farHost = qEnvironmentVariable("QUORVEX_SLOW_LINK_HOST");
    static Link slow;
    if (!farHost.isEmpty()) {
        slow = {QStringLiteral("%1 ms link").arg(qEnvironmentVariable("QUORVEX_SLOW_LINK_DELAY_MS")), farHost,
            qEnvironmentVariable("QUORVEX_SLOW_LINK_SERVER").split(u' ', Qt::SkipEmptyParts)};
        const std::string name
            = "SftpQueueAgainstOpenSsh/" + qEnvironmentVariable("QUORVEX_SLOW_LINK_DELAY_MS").toStdString() + "ms";
        benchmark::RegisterBenchmark(name.c_str(), SftpQueueAgainstOpenSsh, slow)
            ->Unit(benchmark::kSecond)
            ->Iterations(1)
            ->UseRealTime();
    } else {
        std::fprintf(stderr, "the slow link is not measured: %s\n",
            qPrintable(qEnvironmentVariable("QUORVEX_SLOW_LINK_UNAVAILABLE", QStringLiteral("not asked for"))));
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
