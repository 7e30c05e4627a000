/*
 * Ends TLS in front of a plain server on the same machine and passes bytes both ways without
 * looking at them. The constructor has a certificate made, loads it and starts listening; a step
 * that fails leaves its reason in m_problem and the relay not ready. Each accepted connection gets
 * a pair of sockets tied by signals, the plain one owned by the encrypted one, so that deleting
 * the client's socket ends both.
 */
#include "support/TlsRelay.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>

namespace {

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TlsRelay::TlsRelay(const QString& folder, quint16 targetPort, QObject* parent)
    : QTcpServer(parent)
    , m_target(targetPort)
{
    if (!QSslSocket::supportsSsl()) {
        m_problem = QStringLiteral("no TLS backend");
        return;
    }
    QDir().mkpath(folder);
    const QString keyPath = QDir(folder).filePath(QStringLiteral("relay.key"));
    const QString certificatePath = QDir(folder).filePath(QStringLiteral("relay.crt"));
    QProcess openssl;
    openssl.start(QStringLiteral("openssl"),
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", keyPath, "-out", certificatePath, "-days", "1",
            "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (!openssl.waitForFinished(60000) || openssl.exitCode() != 0) {
        m_problem = QStringLiteral("openssl could not make a certificate: ") + openssl.readAllStandardError();
        return;
    }
    m_certificate = QSslCertificate(readAll(certificatePath), QSsl::Pem);
    m_key = QSslKey(readAll(keyPath), QSsl::Rsa, QSsl::Pem);
    if (m_certificate.isNull() || m_key.isNull()) {
        m_problem = QStringLiteral("the certificate made could not be read");
        return;
    }
    // Port 0 lets the system choose a free port, which url() reads back, so addresses are usable
    // only after this succeeds.
    m_ready = listen(QHostAddress::LocalHost, 0);
    if (!m_ready)
        m_problem = errorString();
}

QString TlsRelay::url(const QString& pathAndQuery) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(pathAndQuery);
}

void TlsRelay::trustForThisProcess() const
{
    // Sockets that exist already keep their configuration, so this has to run before the
    // connections that need it, and once the relay is ready.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.addCaCertificate(m_certificate);
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void TlsRelay::incomingConnection(qintptr descriptor)
{
    auto* client = new QSslSocket(this);
    if (!client->setSocketDescriptor(descriptor)) {
        delete client;
        return;
    }
    client->setLocalCertificate(m_certificate);
    client->setPrivateKey(m_key);
    auto* server = new QTcpSocket(client);
    const QPointer<QTcpSocket> upstream(server);
    // The target is dialled only after the handshake, so a client that rejects the certificate
    // never reaches it.
    connect(client, &QSslSocket::encrypted, server,
        [server, target = m_target] { server->connectToHost(QHostAddress::LocalHost, target); });
    // Bytes that come before the target is connected stay in the client's buffer; the connected
    // handler below sends them, since no further readyRead may follow.
    connect(client, &QSslSocket::readyRead, server, [client, upstream] {
        if (upstream && upstream->state() == QAbstractSocket::ConnectedState)
            upstream->write(client->readAll());
    });
    connect(server, &QTcpSocket::connected, client, [client, server] {
        if (client->bytesAvailable() > 0)
            server->write(client->readAll());
    });
    connect(server, &QTcpSocket::readyRead, client, [client, server] { client->write(server->readAll()); });
    connect(server, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(client, &QSslSocket::disconnected, client, &QObject::deleteLater);
    // The peer closing is an ordinary end; any other error drops the connection at once, without
    // waiting for unsent data.
    connect(client, &QSslSocket::errorOccurred, client, [client](QAbstractSocket::SocketError error) {
        if (error != QAbstractSocket::RemoteHostClosedError)
            client->abort();
    });
    client->startServerEncryption();
}
