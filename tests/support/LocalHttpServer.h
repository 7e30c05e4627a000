#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QUrl>

/// A real HTTP server on 127.0.0.1 and a free port, answering from a table
/// of paths the test fills. Lives on the thread that made it; tests wait with
/// testsupport::waitUntil so its requests are served.
class LocalHttpServer final : public QAbstractHttpServer {
    Q_OBJECT
public:
    explicit LocalHttpServer(QObject* parent = nullptr);

    quint16 port() const { return m_port; }
    /// "http://127.0.0.1:<port>" + `pathAndQuery`.
    QString url(const QString& pathAndQuery) const;

    void serve(const QString& path, const QByteArray& body, const QByteArray& mimeType, int status = 200);
    /// Answers `path` with a 302 to `location`.
    void redirect(const QString& path, const QByteArray& location);
    /// Accepts requests for `path` and never answers them.
    void stall(const QString& path);

    int requestCount(const QString& path) const { return m_counts.value(path); }
    /// The last request to `path` as it arrived: its body and its headers (names lower-cased).
    QByteArray lastBody(const QString& path) const { return m_lastBodies.value(path); }
    QByteArray lastHeader(const QString& path, const QByteArray& name) const
    {
        return m_lastHeaders.value(path).value(name.toLower());
    }

    /// A port on 127.0.0.1 where nothing listens.
    static quint16 closedPort();

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Answer {
        QByteArray body;
        QByteArray mimeType;
        int status = 200;
        bool stall = false;
        QByteArray location;
    };
    QHash<QString, Answer> m_answers;
    QHash<QString, int> m_counts;
    QHash<QString, QByteArray> m_lastBodies;
    QHash<QString, QHash<QByteArray, QByteArray>> m_lastHeaders;
    quint16 m_port = 0;
};
