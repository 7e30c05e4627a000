#pragma once

#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

#include <optional>

/// HTTPS in front of a plain HTTP server of the test (the service stand-in):
/// it listens on 127.0.0.1 and a free port, speaks TLS with a throw-away
/// certificate for 127.0.0.1 that openssl makes, and relays each connection's
/// bytes to `targetPort` and back. `trustForThisProcess` makes the program's
/// downloads trust that certificate. Lives on the thread that made it.
class TlsRelay final : public QTcpServer {
    Q_OBJECT
public:
    /// Makes the certificate in `folder`; `isReady` is false when openssl or TLS is missing.
    TlsRelay(const QString& folder, quint16 targetPort, QObject* parent = nullptr);

    bool isReady() const { return m_ready; }
    /// Why it is not ready.
    const QString& problem() const { return m_problem; }
    /// "https://127.0.0.1:<port>" + `pathAndQuery`.
    QString url(const QString& pathAndQuery) const;
    /// Adds the certificate to the default TLS configuration of this process.
    void trustForThisProcess() const;

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    quint16 m_target;
    bool m_ready = false;
    QString m_problem;
    QSslCertificate m_certificate;
    QSslKey m_key;
};
