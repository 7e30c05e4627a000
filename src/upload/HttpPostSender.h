#pragma once

#include "upload/HttpResponseParser.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <optional>

class QIODevice;
class QTcpSocket;

/// Posts one request body over a connection of its own (HTTP/1.1, http or
/// https) and reads the answer, on the thread that made it and without
/// blocking it. The body is read from a device in large pieces, each only
/// once the socket has sent most of the one before. https verifies the
/// certificate and the host name; an error is never ignored. A connection
/// that drops is reported, never opened again: the caller decides on a retry.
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
        /// Every body byte was handed to the system before the answer came.
        bool bodySent = false;
    };

    explicit HttpPostSender(QObject* parent = nullptr);
    ~HttpPostSender() override;

    /// The longest the connection may go without a byte sent or received.
    void setIdleTimeout(std::chrono::milliseconds timeout) { m_idleTimeout = timeout; }

    /// Starts the post of `body` (open for reading, of a known size, at its
    /// start) to `url` with the Content-Type `contentType`. The device is read
    /// until `finished` or `abort`. Call once per sender.
    void post(const QUrl& url, const QByteArray& contentType, QIODevice* body);
    /// Stops at once, without `finished`.
    void abort();

    /// The request line and headers sent before a body of `bodyBytes`.
    static QByteArray requestHead(const QUrl& url, const QByteArray& contentType, qint64 bodyBytes);

signals:
    /// Body bytes the socket has handed to the system.
    void progress(qint64 sent, qint64 total);
    void finished(const HttpPostSender::Result& result);

private:
    void start();
    void send();
    void written(qint64 bytes);
    void received();
    void closed();
    void socketFailed();
    void finish(Result result);
    void fail(const QString& why, bool timedOut = false);
    void touched();

    QUrl m_url;
    QPointer<QIODevice> m_body;
    QTcpSocket* m_socket = nullptr;
    QByteArray m_head;
    QByteArray m_piece;
    qint64 m_total = 0;
    qint64 m_queued = 0; // body bytes given to the socket
    qint64 m_written = 0; // head and body bytes the socket wrote
    HttpResponseParser m_parser;
    QTimer m_idle;
    std::chrono::milliseconds m_idleTimeout{60000};
    bool m_done = false;
};

Q_DECLARE_METATYPE(HttpPostSender::Result)
