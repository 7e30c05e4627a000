#include "upload/HttpPostSender.h"

#include <QIODevice>
#include <QLocale>
#include <QNetworkProxy>
#include <QSocketNotifier>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Read from the body and handed to the socket at a time; the next piece
// follows once the socket holds less than one. Loopback and the system's
// socket buffer take megabytes between two turns of the event loop.
constexpr qint64 kPiece = 2 << 20;
// Read from the body into one buffer and handed to the system from there,
// on a plain connection: small enough to stay in the processor's cache
// between the two copies, large enough that a photo takes few calls.
constexpr qint64 kDirectPiece = 512 << 10;

// What Qt's own HTTP client has always sent, so the service sees no change.
QByteArray acceptLanguage()
{
    const QString locale = QLocale::system().name().replace(u'_', u'-');
    if (locale == QLatin1String("C"))
        return "en,*";
    if (locale.startsWith(QLatin1String("en-")))
        return locale.toLatin1() + ",*";
    return locale.toLatin1() + ",en,*";
}

} // namespace

HttpConnectionPool::HttpConnectionPool(QObject* parent)
    : QObject(parent)
{
    m_expiry.setSingleShot(true);
    connect(&m_expiry, &QTimer::timeout, this, &HttpConnectionPool::expire);
}

HttpConnectionPool::~HttpConnectionPool()
{
    for (const Idle& idle : std::as_const(m_idle)) {
        idle.socket->disconnect(this);
        idle.socket->abort();
    }
}

QString HttpConnectionPool::origin(const QUrl& url)
{
    const bool secure = url.scheme() == QLatin1String("https");
    return url.scheme() + QLatin1String("://") + url.host(QUrl::FullyEncoded).toLower() + QLatin1Char(':')
        + QString::number(url.port(secure ? 443 : 80));
}

QTcpSocket* HttpConnectionPool::take(const QUrl& url)
{
    const auto it = m_idle.find(origin(url));
    if (it == m_idle.end())
        return nullptr;
    QTcpSocket* socket = it->socket;
    m_idle.erase(it);
    socket->disconnect(this);
    // Closed, or spoken on, since it came back: of no use for a request. The
    // system is asked too, as the close may not have been read yet.
    char byte = 0;
    const bool quiet = socket->state() == QAbstractSocket::ConnectedState && socket->bytesAvailable() == 0
        && ::recv(int(socket->socketDescriptor()), &byte, 1, MSG_PEEK | MSG_DONTWAIT) < 0
        && (errno == EAGAIN || errno == EWOULDBLOCK);
    if (!quiet) {
        socket->abort();
        socket->deleteLater();
        return nullptr;
    }
    socket->setParent(nullptr);
    return socket;
}

void HttpConnectionPool::give(const QUrl& url, QTcpSocket* socket)
{
    const QString key = origin(url);
    drop(key);
    socket->setParent(this);
    // Between two requests a server says nothing; it may only close.
    const auto dropIt = [this, key] { drop(key); };
    connect(socket, &QTcpSocket::readyRead, this, dropIt);
    connect(socket, &QTcpSocket::disconnected, this, dropIt);
    connect(socket, &QTcpSocket::errorOccurred, this, dropIt);
    Idle idle{socket, {}};
    idle.since.start();
    m_idle.insert(key, idle);
    if (!m_expiry.isActive())
        m_expiry.start(m_keepFor);
}

void HttpConnectionPool::drop(const QString& origin)
{
    const auto it = m_idle.find(origin);
    if (it == m_idle.end())
        return;
    QTcpSocket* socket = it->socket;
    m_idle.erase(it);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}

void HttpConnectionPool::expire()
{
    const qint64 keepFor = m_keepFor.count();
    qint64 soonest = keepFor;
    for (const QString& key : m_idle.keys()) {
        const qint64 age = m_idle.value(key).since.elapsed();
        if (age >= keepFor)
            drop(key);
        else
            soonest = std::min(soonest, keepFor - age);
    }
    if (!m_idle.isEmpty())
        m_expiry.start(std::chrono::milliseconds(soonest));
}

HttpPostSender::HttpPostSender(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<HttpPostSender::Result>();
    connect(&m_watch, &QTimer::timeout, this, &HttpPostSender::watchPeer);
}

HttpPostSender::~HttpPostSender()
{
    abort();
}

QByteArray HttpPostSender::requestHead(const QUrl& url, const QByteArray& contentType, qint64 bodyBytes)
{
    QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
    if (!target.startsWith('/'))
        target.prepend('/');
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    const int defaultPort = url.scheme() == QLatin1String("https") ? 443 : 80;
    if (url.port() != -1 && url.port() != defaultPort)
        host += ':' + QByteArray::number(url.port());
    return "POST " + target + " HTTP/1.1\r\nContent-Type: " + contentType + "\r\nContent-Length: "
        + QByteArray::number(bodyBytes) + "\r\nConnection: Keep-Alive\r\nAccept-Language: " + acceptLanguage()
        + "\r\nUser-Agent: Mozilla/5.0\r\nHost: " + host + "\r\n\r\n";
}

void HttpPostSender::post(const QUrl& url, const QByteArray& contentType, QIODevice* body, HttpConnectionPool* pool)
{
    m_url = url;
    m_body = body;
    m_pool = pool;
    m_total = body ? body->size() : 0;
    m_head = requestHead(url, contentType, m_total);
    const QString scheme = url.scheme();
    const bool secure = scheme == QLatin1String("https");
    QString refusal;
    if (!body || !body->isReadable())
        refusal = QStringLiteral("The request body cannot be read");
    else if ((!secure && scheme != QLatin1String("http")) || url.host().isEmpty())
        refusal = QStringLiteral("Cannot post to %1").arg(url.toDisplayString(QUrl::RemoveUserInfo));
    else if (secure && !QSslSocket::supportsSsl())
        refusal = QStringLiteral("TLS is not available, https cannot be used");
    if (!refusal.isEmpty()) {
        // Reported later, as every other outcome is.
        QMetaObject::invokeMethod(
            this, [this, refusal] { fail(refusal); }, Qt::QueuedConnection);
        return;
    }
    if (QTcpSocket* kept = pool ? pool->take(url) : nullptr) {
        connectTo(kept, true);
        // Started later, as a new connection is, so no outcome comes from inside `post`.
        QMetaObject::invokeMethod(this, &HttpPostSender::start, Qt::QueuedConnection);
        return;
    }
    open();
}

void HttpPostSender::connectTo(QTcpSocket* socket, bool reused)
{
    m_socket = socket;
    m_reused = reused;
    // The socket closes its descriptor as it reports the end: this one stays,
    // so the system can still say how a kept connection ended.
    if (reused)
        m_keptDescriptor = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    socket->setParent(this);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpPostSender::written);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpPostSender::received);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpPostSender::closed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpPostSender::socketFailed);
    // Often enough that a stall is seen soon after the stall time, seldom
    // enough to cost nothing on a post of minutes.
    m_watch.start(std::clamp(m_stallTimeout / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(500)));
    touched();
}

void HttpPostSender::open()
{
    const bool secure = m_url.scheme() == QLatin1String("https");
    connectTo(secure ? new QSslSocket(this) : new QTcpSocket(this), false);
    const quint16 port = quint16(m_url.port(secure ? 443 : 80));
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
        // The default configuration verifies the chain and the host name;
        // sslErrors is left unanswered, so any of them ends the handshake.
        connect(ssl, &QSslSocket::encrypted, this, &HttpPostSender::start);
        ssl->connectToHostEncrypted(m_url.host(), port);
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &HttpPostSender::start);
        m_socket->connectToHost(m_url.host(), port);
    }
}

void HttpPostSender::abort()
{
    if (m_done)
        return;
    m_done = true;
    m_watch.stop();
    releaseSocket(false);
}

void HttpPostSender::releaseSocket(bool keep)
{
    delete std::exchange(m_writable, nullptr); // watches the socket's descriptor: gone first
    if (m_keptDescriptor >= 0)
        ::close(std::exchange(m_keptDescriptor, -1));
    if (!m_socket)
        return;
    QTcpSocket* socket = std::exchange(m_socket, nullptr);
    socket->disconnect(this);
    if (keep && m_pool) {
        m_pool->give(m_url, socket);
        return;
    }
    socket->abort();
    socket->deleteLater();
}

void HttpPostSender::touched()
{
    m_sinceTaken.start();
}

std::optional<qint64> HttpPostSender::unacknowledged() const
{
    // Unsent and unacknowledged bytes of the system's send queue: what the
    // peer has not yet taken of what the socket handed over.
    int queued = 0;
    if (!m_socket || m_socket->socketDescriptor() < 0
        || ::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &queued) != 0)
        return std::nullopt;
    return queued;
}

qint64 HttpPostSender::requestBytesNotHandedOver() const
{
    const qint64 request = m_head.size() + m_total;
    if (!m_socket)
        return request;
    if (m_writable)
        return std::max<qint64>(0, request - m_written);
    // Through the socket: what it still buffers, plain or encrypted, and what
    // was not given to it yet.
    qint64 held = m_socket->bytesToWrite();
    if (const auto* ssl = qobject_cast<const QSslSocket*>(m_socket))
        held += ssl->encryptedBytesToWrite();
    return std::max<qint64>(0, m_total - m_queued) + held;
}

void HttpPostSender::peerTook()
{
    if (m_done || !m_socket)
        return;
    const std::optional<qint64> unacked = unacknowledged();
    // Where the system does not say, bytes handed to it count as taken.
    // Over TLS the queue holds records a little larger than what was written:
    // the count errs low.
    const qint64 taken = std::max<qint64>(0, m_written - unacked.value_or(0));
    if (taken > m_taken) {
        m_taken = taken;
        touched();
    }
    const qint64 body = std::clamp<qint64>(m_taken - m_head.size(), 0, m_total);
    // A body sent again over a new connection counts from where the first got to.
    if (body > m_reported) {
        m_reported = body;
        emit progress(body, m_total);
    }
}

void HttpPostSender::watchPeer()
{
    if (m_done)
        return;
    peerTook();
    if (!m_done && m_sinceTaken.hasExpired(m_stallTimeout.count()))
        fail(QStringLiteral("The request timed out."), true);
}

bool HttpPostSender::requestTaken() const
{
    if (!m_socket || m_written < m_head.size() + m_total || m_socket->bytesToWrite() > 0)
        return false;
    if (const auto* ssl = qobject_cast<const QSslSocket*>(m_socket); ssl && ssl->encryptedBytesToWrite() > 0)
        return false;
    return unacknowledged().value_or(0) == 0;
}

void HttpPostSender::start()
{
    if (m_done)
        return;
    // No wait for the peer's delayed acknowledgement before the last small
    // piece of a request (Nagle's rule): on a kept connection that cost 40 ms
    // a post. Qt's own client and curl do the same.
    m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    touched();
    // A plain connection: the body is read into one buffer and handed to
    // the system from there, the request's head with its first piece.
    const bool proxied = m_socket->proxy().type() != QNetworkProxy::NoProxy
        && (m_socket->proxy().type() != QNetworkProxy::DefaultProxy
            || QNetworkProxy::applicationProxy().type() != QNetworkProxy::NoProxy);
    if (!qobject_cast<QSslSocket*>(m_socket) && !proxied && m_socket->socketDescriptor() >= 0) {
        m_writable = new QSocketNotifier(m_socket->socketDescriptor(), QSocketNotifier::Write, this);
        m_writable->setEnabled(false);
        connect(m_writable, &QSocketNotifier::activated, this, &HttpPostSender::sendDirect);
        m_piece.resize(std::max(kDirectPiece, qint64(m_head.size())));
        sendDirect();
        return;
    }
    m_socket->write(m_head);
    send();
}

bool HttpPostSender::fillPiece()
{
    m_pieceAt = 0;
    m_pieceEnd = 0;
    if (m_written < m_head.size()) {
        m_pieceEnd = m_head.size() - m_written;
        std::memcpy(m_piece.data(), m_head.constData() + m_written, size_t(m_pieceEnd));
    }
    while (m_pieceEnd < m_piece.size() && m_queued < m_total) {
        const qint64 n = m_body
            ? m_body->read(m_piece.data() + m_pieceEnd, std::min(m_piece.size() - m_pieceEnd, m_total - m_queued))
            : -1;
        if (n <= 0) {
            fail(QStringLiteral("Cannot read the request body: ")
                + (n == 0        ? QStringLiteral("it ends before its size")
                        : m_body ? m_body->errorString()
                                 : QStringLiteral("it is gone")));
            return false;
        }
        m_queued += n;
        m_pieceEnd += n;
    }
    return true;
}

void HttpPostSender::sendDirect()
{
    const int socket = int(m_socket->socketDescriptor());
    while (!m_done && m_written < m_head.size() + m_total) {
        if (m_pieceAt == m_pieceEnd && !fillPiece())
            return;
        const ssize_t n = ::send(
            socket, m_piece.constData() + m_pieceAt, size_t(m_pieceEnd - m_pieceAt), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            m_writable->setEnabled(true); // on once the system has room again
            peerTook();
            return;
        }
        if (n < 0) {
            // The connection ended under the request: as the socket would have said it.
            const QString why = QString::fromLocal8Bit(std::strerror(errno));
            if (!sendAgainOnNewConnection())
                fail(why);
            return;
        }
        m_pieceAt += n;
        m_written += n;
    }
    if (m_writable)
        m_writable->setEnabled(false);
    peerTook();
}

void HttpPostSender::send()
{
    while (!m_done && m_queued < m_total && m_socket->bytesToWrite() < kPiece) {
        if (!m_body) {
            fail(QStringLiteral("The request body is gone"));
            return;
        }
        // A piece of its own each time: the socket keeps it as it is, without
        // copying it into its buffer (8 MB a photo less to move).
        const QByteArray piece = m_body->read(std::min(kPiece, m_total - m_queued));
        if (piece.isEmpty()) {
            fail(QStringLiteral("Cannot read the request body: ") + m_body->errorString());
            return;
        }
        m_socket->write(piece);
        m_queued += piece.size();
    }
}

void HttpPostSender::written(qint64 bytes)
{
    if (m_done)
        return;
    m_written += bytes;
    send();
    peerTook();
}

void HttpPostSender::received()
{
    if (m_done)
        return;
    // The acknowledgement of the last bytes comes with the answer.
    peerTook();
    touched();
    const QByteArray bytes = m_socket->readAll();
    // An answer may come before the whole body went out (a refusal): it ends the post.
    switch (m_parser.feed(bytes)) {
    case HttpResponseParser::State::complete:
        finish({m_parser.status(), m_parser.reason(), m_parser.headers(), m_parser.body(), {}, false});
        break;
    case HttpResponseParser::State::failed:
        fail(QStringLiteral("Invalid response from server: ") + m_parser.error());
        break;
    case HttpResponseParser::State::reading: break;
    }
}

bool HttpPostSender::resetByThePeer() const
{
    tcp_info info{};
    socklen_t length = sizeof info;
    return m_keptDescriptor >= 0 && ::getsockopt(m_keptDescriptor, IPPROTO_TCP, TCP_INFO, &info, &length) == 0
        && info.tcpi_state == TCP_CLOSE;
}

bool HttpPostSender::sendAgainOnNewConnection()
{
    // The server closed the kept connection as the request went out, before it
    // had all of it and without a word: the body goes once more, over a
    // connection of its own. So it does when the server reset the connection,
    // which it does when it closes with bytes of the request unread (it let
    // the connection go just as the request came). One that read the whole
    // request and closed may have acted on it, and that is for the caller to judge.
    const bool allHandedOver = m_written >= m_head.size() + m_total && m_socket->bytesToWrite() == 0;
    if (!m_reused || m_parser.anyBytes() || (allHandedOver && !resetByThePeer()) || !m_body || m_body->isSequential()
        || !m_body->seek(0))
        return false;
    releaseSocket(false);
    m_queued = 0;
    m_written = 0;
    m_taken = 0;
    m_pieceAt = 0;
    m_pieceEnd = 0;
    open();
    return true;
}

void HttpPostSender::closed()
{
    if (m_done)
        return;
    if (m_socket->bytesAvailable() > 0)
        received();
    if (m_done || sendAgainOnNewConnection())
        return;
    if (m_parser.close() == HttpResponseParser::State::complete)
        finish({m_parser.status(), m_parser.reason(), m_parser.headers(), m_parser.body(), {}, false});
    else
        fail(m_parser.error());
}

void HttpPostSender::socketFailed()
{
    // A refusal may stand unread before the error its close caused to the writing.
    if (!m_done && m_socket->bytesAvailable() > 0)
        received();
    if (m_done)
        return;
    if (m_socket->error() == QAbstractSocket::RemoteHostClosedError)
        closed();
    else if (!sendAgainOnNewConnection())
        fail(m_socket->errorString());
}

void HttpPostSender::fail(const QString& why, bool timedOut)
{
    Result result;
    result.error = why;
    result.timedOut = timedOut;
    finish(std::move(result));
}

void HttpPostSender::finish(Result result)
{
    if (m_done)
        return;
    peerTook();
    // An answer while part of the body is still on its way (however little)
    // cannot be the answer to the whole photo.
    result.bodySent = requestTaken();
    result.reusedConnection = m_reused;
    // Only a connection through a whole request and its whole answer can carry the next one.
    const bool keep = result.error.isEmpty() && result.bodySent && m_parser.keepsConnection() && m_parser.surplus() == 0
        && m_socket->state() == QAbstractSocket::ConnectedState && m_socket->bytesAvailable() == 0;
    m_done = true;
    m_watch.stop();
    releaseSocket(keep);
    emit finished(result);
}
