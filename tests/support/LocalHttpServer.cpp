/*
 * Serves canned answers over HTTP on the loopback address and records what was asked. The test
 * fills a table by path through serve(), redirect() and stall(); handleRequest() looks each
 * request up there, notes its count, body and headers, and then answers, while unknown paths go to
 * missingHandler() and get a 404.
 */
#include "support/LocalHttpServer.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpServer>

LocalHttpServer::LocalHttpServer(QObject* parent)
    : QAbstractHttpServer(parent)
{
    // Port 0 lets the system choose a free port, which listen() returns.
    m_port = listen(QHostAddress::LocalHost, 0);
}

QString LocalHttpServer::url(const QString& pathAndQuery) const
{
    // The path is put in last, so an escape such as "%20" in it is not taken for a place marker.
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(pathAndQuery);
}

void LocalHttpServer::serve(const QString& path, const QByteArray& body, const QByteArray& mimeType, int status)
{
    // Replaces an earlier answer for the same path; its request count goes on.
    m_answers.insert(path, Answer{body, mimeType, status, false, {}});
}

void LocalHttpServer::redirect(const QString& path, const QByteArray& location)
{
    m_answers.insert(path, Answer{{}, {}, 302, false, location});
}

void LocalHttpServer::stall(const QString& path)
{
    m_answers.insert(path, Answer{{}, {}, 0, true, {}});
}

quint16 LocalHttpServer::closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

bool LocalHttpServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    // Without the query: "/a?x=1" finds the answer for "/a".
    const QString path = request.url().path();
    const auto answer = m_answers.constFind(path);
    if (answer == m_answers.constEnd())
        return false;
    // Recorded before the stall check, so a test can see that a request arrived though it gets no
    // answer.
    m_counts[path] += 1;
    m_lastBodies[path] = request.body();
    QHash<QByteArray, QByteArray> headers;
    for (const auto& [name, value] : request.headers())
        headers.insert(name.toLower(), value);
    // Names are lower-cased to match lastHeader(); when a name is repeated, the last value stays.
    m_lastHeaders[path] = headers;
    if (answer->stall)
        return true; // the connection stays open and silent
    // A non-empty location marks a redirect; the stored status is not read here.
    if (!answer->location.isEmpty()) {
        makeResponder(request, socket)
            .write({{"Location", answer->location}, {"Content-Length", "0"}}, QHttpServerResponder::StatusCode::Found);
        return true;
    }
    makeResponder(request, socket)
        .write(answer->body, answer->mimeType, static_cast<QHttpServerResponder::StatusCode>(answer->status));
    return true;
}

void LocalHttpServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    makeResponder(request, socket).write(QHttpServerResponder::StatusCode::NotFound);
}
