#pragma once

#include "upload/HttpResponseParser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QIODevice;
class QSocketNotifier;
class QTcpSocket;

/// Connections an answer left open, one per origin (scheme, host, port), on
/// the thread that made it. A connection the server closes, or that says
/// anything, while it waits is dropped; so is one unused for `keepFor`.
class HttpConnectionPool final : public QObject {
    Q_OBJECT
public:
    explicit HttpConnectionPool(QObject* parent = nullptr);
    ~HttpConnectionPool() override;

    void setKeepFor(std::chrono::milliseconds keepFor) { m_keepFor = keepFor; }

    /// An open connection to the origin of `url`, now the caller's (it has no
    /// parent), or null.
    QTcpSocket* take(const QUrl& url);
    /// Keeps `socket`, connected to the origin of `url` and between two
    /// requests, for the next post there; it replaces one kept before.
    void give(const QUrl& url, QTcpSocket* socket);

private:
    struct Idle {
        QTcpSocket* socket = nullptr;
        QElapsedTimer since;
    };
    static QString origin(const QUrl& url);
    void drop(const QString& origin);
    void expire();

    QHash<QString, Idle> m_idle;
    QTimer m_expiry{this};
    std::chrono::milliseconds m_keepFor{30000};
};

/// Posts one request body (HTTP/1.1, http or https) and reads the answer, on
/// the thread that made it and without blocking it. The body is read from a
/// device in large pieces, each only once the socket has sent most of the one
/// before. https verifies the certificate and the host name; an error is never
/// ignored. A post is timed by what the peer takes, never by the clock alone:
/// it fails only when the peer's system acknowledged no byte of it and no
/// byte of an answer came for the stall time (bytes still buffered on their
/// way out count as not taken), so a slow link that keeps moving is never cut,
/// and after the last byte was taken the answer has the stall time to begin.
/// Given a pool, it posts over a connection kept there and gives the
/// connection back when the answer leaves it open. A connection that drops is
/// reported, never opened again, with one exception: a kept connection that
/// ends without a byte of an answer before the whole request went out, or that
/// the server reset with part of the request unread (it let the connection go
/// as the request came), is replaced by a new one, and the body sent once more
/// over that.
class HttpPostSender final : public QObject {
    Q_OBJECT
public:
    /// How a post ended: an answer (`status` set), or why none could be read.
    struct Result {
        int status = -1;
        QByteArray reason;
        HttpResponseParser::Headers headers;
        QByteArray body; // its first megabyte
        QString error; // empty when an answer was read
        bool timedOut = false;
        /// Every body byte was handed to the system, and the peer's system
        /// had acknowledged all of them, when the answer came.
        bool bodySent = false;
        /// Sent over a connection an earlier answer left open.
        bool reusedConnection = false;
    };

    explicit HttpPostSender(QObject* parent = nullptr);
    ~HttpPostSender() override;

    /// The longest the peer may take no byte of the request and send no byte
    /// of an answer.
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    /// Starts the post of `body` (open for reading, of a known size, at its
    /// start) to `url` with the Content-Type `contentType`. The device is read
    /// until `finished` or `abort`. Call once per sender. With a `pool`, a
    /// connection kept there is used and one the answer leaves open is kept.
    void post(const QUrl& url, const QByteArray& contentType, QIODevice* body, HttpConnectionPool* pool = nullptr);
    /// Stops at once, without `finished`.
    void abort();

    /// Bytes of the request (head and body) not yet handed to the system.
    /// What it holds still goes out as the connection closes, acknowledged
    /// or not: once none are left, a stop no longer keeps the peer from
    /// reading the whole request.
    qint64 requestBytesNotHandedOver() const;

    /// The request line and headers sent before a body of `bodyBytes`.
    static QByteArray requestHead(const QUrl& url, const QByteArray& contentType, qint64 bodyBytes);

signals:
    /// Body bytes the peer's system has acknowledged; never less than before.
    void progress(qint64 sent, qint64 total);
    void finished(const HttpPostSender::Result& result);

private:
    void connectTo(QTcpSocket* socket, bool reused);
    void open();
    void start();
    void send();
    /// Sends the head and the body through one buffer by the system's own
    /// calls (plain connections), as far as the system takes them now.
    void sendDirect();
    /// Reads the next piece of the request into the buffer; false (the post
    /// failed) when the body cannot be read.
    bool fillPiece();
    void written(qint64 bytes);
    void received();
    void closed();
    void socketFailed();
    /// A kept connection ended before an answer: true when the body goes
    /// again over a new one.
    bool sendAgainOnNewConnection();
    /// The kept connection ended by the server's reset, not its orderly close.
    bool resetByThePeer() const;
    void finish(Result result);
    void fail(const QString& why, bool timedOut = false);
    /// The peer took a byte or said one: the stall clock starts again.
    void touched();
    /// Reads what the peer has taken so far; reports progress and starts the
    /// stall clock again when it took more.
    void peerTook();
    /// Fails the post when the peer has been still for the stall time.
    void watchPeer();
    /// Bytes handed to the system that the peer has not acknowledged; none
    /// where the system does not say.
    std::optional<qint64> unacknowledged() const;
    /// The whole request was handed to the system and acknowledged by the peer.
    bool requestTaken() const;
    void releaseSocket(bool keep);

    QUrl m_url;
    QPointer<QIODevice> m_body;
    QPointer<HttpConnectionPool> m_pool;
    QTcpSocket* m_socket = nullptr;
    bool m_reused = false;
    int m_keptDescriptor = -1; // of a kept connection's socket, while this post has it
    QSocketNotifier* m_writable = nullptr; // while the body goes through `m_piece`
    QByteArray m_piece; // read from the body, being handed to the system
    qint64 m_pieceAt = 0; // handed over up to here
    qint64 m_pieceEnd = 0;
    QByteArray m_head;
    qint64 m_total = 0;
    qint64 m_queued = 0; // body bytes read from the body
    qint64 m_written = 0; // head and body bytes the socket wrote
    qint64 m_reported = 0; // body bytes last given by `progress`
    qint64 m_taken = 0; // head and body bytes the peer acknowledged
    HttpResponseParser m_parser;
    QTimer m_watch{this}; // looks at what the peer took, while the post runs
    QElapsedTimer m_sinceTaken; // since the peer last took or said a byte
    std::chrono::milliseconds m_stallTimeout{60000};
    bool m_done = false;
};

Q_DECLARE_METATYPE(HttpPostSender::Result)
