// A 25 MB upload to a local OpenSSH sshd: our SFTP client against OpenSSH's
// own sftp client, in the same run, each opening its own connection as an
// upload does. Ours must reach at least 0.8 of OpenSSH's throughput, on
// loopback and behind 20 ms of added round-trip delay; the benchmark reports
// an error otherwise. Needs root (it starts sshd). The kernel here has no
// netem, so the delay comes from a relay of our own that holds every chunk
// for 10 ms in each direction without limiting the rate.
#include "sftp/NativeSFTPBackend.h"
#include "support/SshdPeer.h"
#include "support/SshdTrust.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <optional>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

constexpr qsizetype kFileBytes = 25 * 1024 * 1024;
constexpr double kRequiredRatio = 0.8;

/// Forwards TCP connections from a loopback port to `target`, each byte
/// held back by `delay` in each direction.
class DelayRelay {
public:
    DelayRelay(quint16 target, std::chrono::milliseconds delay)
        : m_target(target)
        , m_delay(delay)
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(0);
        const int on = 1;
        ::setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        std::thread([this] { acceptLoop(); }).detach();
    }

    quint16 port() const { return m_port; }

private:
    static sockaddr_in loopback(quint16 port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    void acceptLoop()
    {
        for (;;) {
            const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_in address = loopback(m_target);
            if (::connect(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
                ::close(client);
                ::close(server);
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            pipe(client, server);
            pipe(server, client);
        }
    }

    // One direction: a reader stamps each chunk, a writer sends it when its time has come.
    void pipe(int from, int to)
    {
        struct Queue {
            std::mutex mutex;
            std::condition_variable ready;
            std::deque<std::pair<std::chrono::steady_clock::time_point, QByteArray>> chunks;
            bool ended = false;
        };
        auto queue = std::make_shared<Queue>();
        std::thread([queue, from, delay = m_delay] {
            QByteArray buffer(256 * 1024, Qt::Uninitialized);
            for (;;) {
                const ssize_t got = ::read(from, buffer.data(), static_cast<size_t>(buffer.size()));
                std::lock_guard lock(queue->mutex);
                if (got <= 0) {
                    queue->ended = true;
                    queue->ready.notify_all();
                    return;
                }
                queue->chunks.emplace_back(
                    std::chrono::steady_clock::now() + delay, QByteArray(buffer.constData(), got));
                queue->ready.notify_all();
            }
        }).detach();
        std::thread([queue, to] {
            for (;;) {
                std::unique_lock lock(queue->mutex);
                queue->ready.wait(lock, [&] { return queue->ended || !queue->chunks.empty(); });
                if (queue->chunks.empty()) {
                    ::shutdown(to, SHUT_WR);
                    return;
                }
                auto [due, chunk] = std::move(queue->chunks.front());
                queue->chunks.pop_front();
                lock.unlock();
                std::this_thread::sleep_until(due);
                for (qsizetype sent = 0; sent < chunk.size();) {
                    const ssize_t put = ::write(to, chunk.constData() + sent, static_cast<size_t>(chunk.size() - sent));
                    if (put <= 0)
                        return;
                    sent += put;
                }
            }
        }).detach();
    }

    quint16 m_target;
    std::chrono::milliseconds m_delay;
    int m_listener = -1;
    quint16 m_port = 0;
};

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
        relay = std::make_unique<DelayRelay>(sshd.port(), std::chrono::milliseconds(10));
        trustPeer(sshd, knownHosts());
        trustPeer(sshd, knownHosts(), relay->port());
    }

    QString knownHosts() const { return local.path() + QStringLiteral("/known_hosts"); }

    std::unique_ptr<DelayRelay> relay;
    /// The port the clients use: sshd's own, or the delaying relay's.
    quint16 port(bool delayed) const { return delayed ? relay->port() : sshd.port(); }
};

Rig& rig()
{
    static Rig instance;
    return instance;
}

std::optional<double> oursSeconds(bool delayed)
{
    Rig& r = rig();
    NativeSFTPBackend backend(r.knownHosts());
    SFTPConfiguration config = r.config;
    config.port = r.port(delayed);
    const auto start = std::chrono::steady_clock::now();
    const auto result = backend.upload(r.file, QStringLiteral("ours.bin"), std::nullopt, config, {}, {});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!result.success || result.bytesTransferred != kFileBytes)
        return std::nullopt;
    return seconds;
}

std::optional<double> opensshSeconds(bool delayed)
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
            QStringLiteral("PubkeyAuthentication=no"), QStringLiteral("-P"), QString::number(r.port(delayed)),
            QStringLiteral("-b"), batch, SshdPeer::user() + QStringLiteral("@127.0.0.1")});
    sftp.waitForFinished(120000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (sftp.exitStatus() != QProcess::NormalExit || sftp.exitCode() != 0
        || QFile(r.sshd.root() + QStringLiteral("/theirs.bin")).size() != kFileBytes)
        return std::nullopt;
    return seconds;
}

double best(std::optional<double> (*measure)(bool), bool delayed, int repetitions)
{
    double fastest = 1e9;
    for (int i = 0; i < repetitions; ++i) {
        if (auto seconds = measure(delayed))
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
        const auto seconds = opensshSeconds(state.range(0) != 0);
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
        const auto seconds = oursSeconds(state.range(0) != 0);
        if (!seconds) {
            state.SkipWithError("upload failed");
            return;
        }
        state.SetIterationTime(*seconds);
    }
    setThroughput(state);
    // Best of five each, alternating runs would be fairer still; the best of each is what the machine allows.
    const bool delayed = state.range(0) != 0;
    const double theirs = best(opensshSeconds, delayed, 5);
    const double ours = best(oursSeconds, delayed, 5);
    const double ratio = ours > 0 ? theirs / ours : 0;
    state.counters["ours_MBps"] = kFileBytes / ours / 1e6;
    state.counters["openssh_MBps"] = kFileBytes / theirs / 1e6;
    state.counters["vs_openssh_sftp"] = ratio;
    if (ratio < kRequiredRatio)
        state.SkipWithError("below 0.8 of OpenSSH's sftp throughput");
}

} // namespace

// Argument: 0 on plain loopback, 1 behind the relay (20 ms more round trip).
BENCHMARK(BM_OpenSSHSftpUpload25MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);
BENCHMARK(BM_SftpUpload25MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5)->Arg(0)->Arg(1);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
