#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

/// An HTTP peer on loopback, on a thread of its own with raw sockets, that
/// reads each connection as its conduct says and answers every whole request
/// (head and Content-Length body), unless it keeps silent. Its receive buffer
/// is kept small, so its system acknowledges no more than it has read: what
/// a far host behind a slow uplink does. Being on its own thread, it goes on
/// while the test's thread does not turn its event loop.
class PacedPeer {
public:
    struct Conduct {
        qint64 bytesPerSecond = 0; // 0: as fast as the bytes come
        qint64 readsAtMost = -1; // of the connection, then it reads no more and keeps it open; -1: all
        const std::atomic<bool>* readsOnWhen = nullptr; // once true, it reads past `readsAtMost` after all
        bool closesThen = false; // closes it instead, what came after unread (the system resets it)
        bool answers = true;
        QByteArray answer = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
        /// Runs on the peer's thread once a request is whole, before its answer goes.
        std::function<void()> beforeAnswer = {};
    };

    /// `conduct` is asked once per connection, numbered from 0, on the peer's thread.
    explicit PacedPeer(std::function<Conduct(int connection)> conduct)
        : m_conduct(std::move(conduct))
    {
        m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // Inherited by every connection: the window it offers stays small.
        const int small = 16 * 1024;
        ::setsockopt(m_listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || ::listen(m_listener, 8) != 0)
            return;
        ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~PacedPeer()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_listener);
    }
    PacedPeer(const PacedPeer&) = delete;
    PacedPeer& operator=(const PacedPeer&) = delete;

    bool isListening() const { return m_port != 0; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1/upload").arg(m_port); }
    /// Bytes read so far, of every connection.
    qint64 read() const { return m_read; }
    int connections() const { return m_connections; }
    /// Connections the other side closed.
    int closedByTheOtherSide() const { return m_closed; }
    /// The bodies of the whole requests, in the order they came.
    QList<QByteArray> bodies() const
    {
        std::lock_guard lock(m_mutex);
        return m_bodies;
    }
    /// Writes `bytes` on every open connection between two requests, as a
    /// server does that speaks on a connection it keeps (a "408 Request
    /// Timeout" before it lets it go), then closes them when `close`;
    /// `said` counts the times it was done.
    void sayBetweenRequests(const QByteArray& bytes, bool close)
    {
        std::lock_guard lock(m_mutex);
        m_toSay.push_back({bytes, close});
    }
    int said() const { return m_said; }

private:
    using Clock = std::chrono::steady_clock;
    struct Connection {
        int fd = -1;
        Conduct conduct;
        Clock::time_point since;
        qint64 read = 0;
        QByteArray pending; // of the request not yet whole
    };
    struct Saying {
        QByteArray bytes;
        bool close = false;
    };

    qint64 allowance(const Connection& c) const
    {
        const bool unlimited = c.conduct.readsAtMost < 0 || (c.conduct.readsOnWhen && c.conduct.readsOnWhen->load());
        qint64 left = unlimited ? std::numeric_limits<qint64>::max() : c.conduct.readsAtMost - c.read;
        if (c.conduct.bytesPerSecond > 0) {
            const double seconds = std::chrono::duration<double>(Clock::now() - c.since).count();
            left = std::min(left, qint64(seconds * double(c.conduct.bytesPerSecond)) - c.read);
            left = std::min<qint64>(left, 4096); // in small sips, as a slow link delivers
        }
        return std::min<qint64>(left, 1 << 20);
    }

    void take(Connection& c, const char* bytes, qsizetype n)
    {
        c.pending.append(bytes, n);
        while (true) {
            const qsizetype end = c.pending.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = c.pending.left(end).toLower();
            const qsizetype at = head.indexOf("content-length:");
            const qint64 length
                = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
            if (c.pending.size() < end + 4 + length)
                return;
            {
                std::lock_guard lock(m_mutex);
                m_bodies.append(c.pending.mid(end + 4, length));
            }
            c.pending.remove(0, end + 4 + length);
            if (c.conduct.beforeAnswer)
                c.conduct.beforeAnswer();
            if (c.conduct.answers)
                ::send(c.fd, c.conduct.answer.constData(), size_t(c.conduct.answer.size()), MSG_NOSIGNAL);
        }
    }

    void sayWhatWaits(std::vector<Connection>& connections)
    {
        std::vector<Saying> toSay;
        {
            std::lock_guard lock(m_mutex);
            toSay.swap(m_toSay);
        }
        for (const Saying& saying : toSay) {
            for (Connection& c : connections) {
                if (!c.pending.isEmpty())
                    continue; // inside a request
                ::send(c.fd, saying.bytes.constData(), size_t(saying.bytes.size()), MSG_NOSIGNAL);
                if (saying.close) {
                    ::close(c.fd);
                    c.fd = -1;
                }
            }
            ++m_said;
        }
    }

    void run()
    {
        std::vector<Connection> connections;
        std::vector<char> buffer(1 << 20);
        while (!m_stop) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}};
            for (const Connection& c : connections)
                fds.push_back({c.fd, short(allowance(c) > 0 ? POLLIN : 0), 0});
            ::poll(fds.data(), fds.size(), 5);
            if (fds[0].revents & POLLIN) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
                if (fd >= 0)
                    connections.push_back({fd, m_conduct(m_connections), Clock::now(), 0, {}});
                if (fd >= 0)
                    ++m_connections;
            }
            for (Connection& c : connections) {
                const qint64 allowed = allowance(c);
                if (allowed <= 0 && c.conduct.closesThen && c.read == c.conduct.readsAtMost) {
                    ::close(c.fd);
                    c.fd = -1;
                    continue;
                }
                if (allowed <= 0)
                    continue;
                const ssize_t n = ::recv(c.fd, buffer.data(), size_t(allowed), 0);
                if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                    ::close(c.fd);
                    c.fd = -1;
                    ++m_closed;
                    continue;
                }
                if (n < 0)
                    continue;
                c.read += n;
                m_read += n;
                take(c, buffer.data(), n);
            }
            sayWhatWaits(connections);
            std::erase_if(connections, [](const Connection& c) { return c.fd < 0; });
        }
        for (const Connection& c : connections)
            ::close(c.fd);
    }

    std::function<Conduct(int)> m_conduct;
    int m_listener = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_read{0};
    std::atomic<int> m_connections{0};
    std::atomic<int> m_closed{0};
    std::atomic<int> m_said{0};
    mutable std::mutex m_mutex;
    QList<QByteArray> m_bodies;
    std::vector<Saying> m_toSay;
    std::thread m_thread;
};
