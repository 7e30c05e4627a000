#include "upload/HttpPostSender.h"

#include <QIODevice>
#include <QLocale>
#include <QSslSocket>
#include <QTcpSocket>

#include <algorithm>

namespace {

// Read from the body and handed to the socket at a time; the next piece
// follows once the socket holds less than one. Loopback and the system's
// socket buffer take megabytes between two turns of the event loop.
constexpr qint64 kPiece = 2 << 20;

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

HttpPostSender::HttpPostSender(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<HttpPostSender::Result>();
    m_idle.setSingleShot(true);
    connect(&m_idle, &QTimer::timeout, this, [this] { fail(QStringLiteral("The request timed out."), true); });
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

void HttpPostSender::post(const QUrl& url, const QByteArray& contentType, QIODevice* body)
{
    m_url = url;
    m_body = body;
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

    m_socket = secure ? new QSslSocket(this) : new QTcpSocket(this);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &HttpPostSender::written);
    connect(m_socket, &QTcpSocket::readyRead, this, &HttpPostSender::received);
    connect(m_socket, &QTcpSocket::disconnected, this, &HttpPostSender::closed);
    connect(m_socket, &QTcpSocket::errorOccurred, this, &HttpPostSender::socketFailed);
    touched();
    const quint16 port = quint16(url.port(secure ? 443 : 80));
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket)) {
        // The default configuration verifies the chain and the host name;
        // sslErrors is left unanswered, so any of them ends the handshake.
        connect(ssl, &QSslSocket::encrypted, this, &HttpPostSender::start);
        ssl->connectToHostEncrypted(url.host(), port);
    } else {
        connect(m_socket, &QTcpSocket::connected, this, &HttpPostSender::start);
        m_socket->connectToHost(url.host(), port);
    }
}

void HttpPostSender::abort()
{
    if (m_done)
        return;
    m_done = true;
    m_idle.stop();
    if (m_socket) {
        m_socket->disconnect(this);
        m_socket->abort();
    }
}

void HttpPostSender::touched()
{
    m_idle.start(m_idleTimeout);
}

void HttpPostSender::start()
{
    if (m_done)
        return;
    touched();
    m_socket->write(m_head);
    send();
}

void HttpPostSender::send()
{
    while (!m_done && m_queued < m_total && m_socket->bytesToWrite() < kPiece) {
        if (!m_body) {
            fail(QStringLiteral("The request body is gone"));
            return;
        }
        m_piece.resize(qsizetype(std::min(kPiece, m_total - m_queued)));
        const qint64 n = m_body->read(m_piece.data(), m_piece.size());
        if (n <= 0) {
            fail(QStringLiteral("Cannot read the request body: ") + m_body->errorString());
            return;
        }
        m_socket->write(m_piece.constData(), n);
        m_queued += n;
    }
}

void HttpPostSender::written(qint64 bytes)
{
    if (m_done)
        return;
    const qint64 before = std::clamp<qint64>(m_written - m_head.size(), 0, m_total);
    m_written += bytes;
    const qint64 sent = std::clamp<qint64>(m_written - m_head.size(), 0, m_total);
    touched();
    send();
    if (!m_done && sent > before)
        emit progress(sent, m_total);
}

void HttpPostSender::received()
{
    if (m_done)
        return;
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

void HttpPostSender::closed()
{
    if (m_done)
        return;
    if (m_socket->bytesAvailable() > 0)
        received();
    if (m_done)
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
    else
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
    result.bodySent = m_socket && m_queued >= m_total && m_socket->bytesToWrite() == 0;
    abort();
    emit finished(result);
}
