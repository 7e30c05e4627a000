// A 25 MB upload to a local OpenSSH sshd: our SFTP client against OpenSSH's
// own sftp client, in the same run, each opening its own connection as an
// upload does. Ours must reach at least 0.8 of OpenSSH's throughput; the
// benchmark reports an error otherwise. Needs root (it starts sshd).
#include "sftp/NativeSFTPBackend.h"
#include "support/SshdPeer.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

namespace {

constexpr qsizetype kFileBytes = 25 * 1024 * 1024;
constexpr double kRequiredRatio = 0.8;

struct Rig {
    SshdPeer sshd;
    QTemporaryDir local;
    QString file;
    SFTPConfiguration config;
    QString error;

    Rig()
    {
        if (auto started = sshd.start(); !started) {
            error = started.error();
            return;
        }
        file = local.path() + QStringLiteral("/photo.bin");
        QByteArray bytes(kFileBytes, Qt::Uninitialized);
        // Random content: neither side gets to compress it.
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(bytes.data()), kFileBytes / 4);
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        out.close();
        config.host = QStringLiteral("127.0.0.1");
        config.port = sshd.port();
        config.username = SshdPeer::user();
        config.password = SshdPeer::password();
        config.remoteBasePath = sshd.root();
    }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

std::optional<double> oursSeconds()
{
    Rig& r = rig();
    NativeSFTPBackend backend(r.local.path() + QStringLiteral("/known_hosts"));
    const auto start = std::chrono::steady_clock::now();
    const auto result = backend.upload(r.file, QStringLiteral("ours.bin"), std::nullopt, r.config, {}, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.success || result.bytesTransferred != kFileBytes)
        return std::nullopt;
    return seconds;
}

std::optional<double> opensshSeconds()
{
    Rig& r = rig();
    const QString batch = r.local.path() + QStringLiteral("/batch");
    QFile out(batch);
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(("put " + r.file + ' ' + r.sshd.root() + "/theirs.bin\n").toLocal8Bit());
    out.close();
    QProcess sftp;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("SSHPASS"), SshdPeer::password());
    sftp.setProcessEnvironment(environment);
    const auto start = std::chrono::steady_clock::now();
    sftp.start(QStringLiteral("sshpass"),
        {QStringLiteral("-e"), QStringLiteral("sftp"), QStringLiteral("-q"), QStringLiteral("-o"),
            QStringLiteral("BatchMode=no"), QStringLiteral("-o"), QStringLiteral("StrictHostKeyChecking=no"),
            QStringLiteral("-o"), QStringLiteral("UserKnownHostsFile=/dev/null"), QStringLiteral("-o"),
            QStringLiteral("PubkeyAuthentication=no"), QStringLiteral("-P"), QString::number(r.sshd.port()),
            QStringLiteral("-b"), batch, SshdPeer::user() + QStringLiteral("@127.0.0.1")});
    sftp.waitForFinished(120000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sftp.exitStatus() != QProcess::NormalExit || sftp.exitCode() != 0
        || QFile(r.sshd.root() + QStringLiteral("/theirs.bin")).size() != kFileBytes)
        return std::nullopt;
    return seconds;
}

double best(std::optional<double> (*measure)(), int repetitions)
{
    double fastest = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        if (auto seconds = measure())
            fastest = std::min(fastest, *seconds);
        else
            return 0;
    }
    return fastest;
}

void setThroughput(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileBytes);
}

void BM_OpenSSHSftpUpload25MB(benchmark::State& state)
{
    if (!rig().error.isEmpty()) {
        state.SkipWithError(rig().error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const auto seconds = opensshSeconds();
        if (!seconds) {
            state.SkipWithError("OpenSSH's sftp failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    setThroughput(state);
}

void BM_SftpUpload25MB(benchmark::State& state)
{
    if (!rig().error.isEmpty()) {
        state.SkipWithError(rig().error.toStdString().c_str());
        return;
    }
    for (auto _ : state) {
        const auto seconds = oursSeconds();
        if (!seconds) {
            state.SkipWithError("upload failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    setThroughput(state);
    // Best of five each, alternating runs would be fairer still; the best of each is what the machine allows.
    const double theirs = best(opensshSeconds, 5);
    const double ours = best(oursSeconds, 5);
    const double ratio = ours > 0 ? theirs / ours : 0;
    state.counters["ours_MBps"] = kFileBytes / ours / 1e6;
    state.counters["openssh_MBps"] = kFileBytes / theirs / 1e6;
    state.counters["vs_openssh_sftp"] = ratio;
    if (ratio < kRequiredRatio)
        state.SkipWithError("below 0.8 of OpenSSH's sftp throughput");
}

} // namespace

BENCHMARK(BM_OpenSSHSftpUpload25MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_SftpUpload25MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
