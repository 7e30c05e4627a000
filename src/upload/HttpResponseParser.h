#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

/// Reads one HTTP/1.1 answer as its bytes arrive, split anywhere: the status
/// line, the headers, and a body framed by Content-Length, by chunks or by the
/// end of the connection. Interim answers (1xx, such as 100 Continue) are
/// skipped. Knows no socket.
class HttpResponseParser {
public:
    struct Limits {
        qsizetype lineBytes = 8 * 1024; // a status, header or chunk-size line
        int headerCount = 100; // headers and trailers of one answer
        qsizetype keptBodyBytes = 1024 * 1024; // more is read but not kept
    };
    enum class State { reading, complete, failed };
    using Headers = QList<std::pair<QByteArray, QByteArray>>;

    HttpResponseParser() = default;
    explicit HttpResponseParser(Limits limits)
        : m_limits(limits)
    {
    }

    /// Takes the next bytes of the connection. Bytes after a complete answer
    /// are left alone, and counted in `surplus`.
    State feed(QByteArrayView bytes);
    /// The peer closed the connection: ends a body that runs to the close,
    /// fails an answer that is not through.
    State close();

    State state() const { return m_state; }
    /// The final status; -1 until its line is read.
    int status() const { return m_status; }
    const QByteArray& reason() const { return m_reason; }
    /// In the order they came, names as sent.
    const Headers& headers() const { return m_headers; }
    /// The first value of `name`, compared without case; empty when absent.
    QByteArray header(QByteArrayView name) const;
    /// The body's first `keptBodyBytes`, chunks joined.
    const QByteArray& body() const { return m_body; }
    qint64 bodyBytes() const { return m_bodyBytes; }
    /// Why the answer could not be read.
    const QString& error() const { return m_error; }
    /// Some byte of the connection came.
    bool anyBytes() const { return m_anyBytes; }
    /// Bytes fed after the complete answer (none is asked for: no request is
    /// sent before the last one is answered).
    qint64 surplus() const { return m_surplus; }
    /// The complete answer leaves the connection open for another request:
    /// HTTP/1.1 unless its Connection header says "close", HTTP/1.0 only with
    /// "keep-alive", and a body that did not run to the close.
    bool keepsConnection() const;

private:
    enum class Step { statusLine, headers, fixedBody, chunkSize, chunkData, chunkEnd, trailers, untilClose };

    /// Takes one line from `bytes` at `pos` into m_line; false when more is needed.
    bool takeLine(QByteArrayView bytes, qsizetype& pos);
    bool statusLine();
    bool headerLine();
    bool headersDone();
    bool chunkSizeLine();
    void keep(QByteArrayView bytes);
    State fail(const QString& why);
    void complete() { m_state = State::complete; }

    Limits m_limits;
    State m_state = State::reading;
    Step m_step = Step::statusLine;
    QByteArray m_line;
    bool m_lineTooLong = false;
    int m_status = -1;
    int m_minorVersion = 1;
    QByteArray m_reason;
    Headers m_headers;
    int m_headerCount = 0;
    qint64 m_left = 0; // of the fixed body or the running chunk
    QByteArray m_body;
    qint64 m_bodyBytes = 0;
    bool m_anyBytes = false;
    bool m_endsAtClose = false;
    qint64 m_surplus = 0;
    QString m_error;
};
