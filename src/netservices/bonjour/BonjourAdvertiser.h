#pragma once

#include <QMap>
#include <QObject>
#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class QTcpServer;
class QTcpSocket;

/// Makes one DNS-SD service visible on the local network through the
/// avahi-daemon, anchored on a TCP listener of its own. A peer that connects
/// is closed once its handshake is through, unless `onIncomingConnection`
/// takes the connection. Logs under "bonjour.advertise". GUI thread only.
class BonjourAdvertiser final : public QObject {
    Q_OBJECT
public:
    struct State {
        enum class Kind {
            stopped = 1,
            starting,
            ready,
            failed,
        };
        Kind kind = Kind::stopped;
        /// The failure's description; empty for the other kinds.
        QString message;

        static State stopped() { return {Kind::stopped, {}}; }
        static State starting() { return {Kind::starting, {}}; }
        static State ready() { return {Kind::ready, {}}; }
        static State failed(QString message) { return {Kind::failed, std::move(message)}; }
        bool operator==(const State&) const = default;
    };
    /// Receives an accepted connection and owns it from then on.
    using IncomingFn = std::function<void(QTcpSocket*)>;

    BonjourAdvertiser(QString serviceType, std::optional<QString> serviceName, quint16 port,
        QMap<QString, QString> txtRecord = {}, IncomingFn onIncomingConnection = {}, QObject* parent = nullptr);
    ~BonjourAdvertiser() override;

    State state() const { return m_state; }
    std::optional<QString> lastError() const { return m_lastError; }
    const QString& serviceType() const { return m_serviceType; }
    /// The port the listener is bound to (the chosen one when 0 was asked for); 0 when not listening.
    quint16 boundPort() const;
    /// The instance name announced, after any collision renaming; empty before registration.
    QString announcedName() const { return m_announcedName; }

    std::function<void(const State&)> onStateChange;
    IncomingFn onIncomingConnection;

    /// Opens the listener and announces the service. Fails only when the
    /// listener cannot be opened (the state stays `starting`, a later start
    /// tries again); the announcement's outcome comes through the state.
    /// Does nothing while a listener exists, also a failed one.
    std::expected<void, QString> start();
    void stop();
    void updateTXTRecord(QMap<QString, QString> txtRecord);

signals:
    void stateChanged(const BonjourAdvertiser::State& state);

private:
    struct Avahi;
    void update(const State& state);
    void fail(const QString& description);
    void registerService();
    void acceptPending();

    const QString m_serviceType;
    const std::optional<QString> m_serviceName;
    const quint16 m_port;
    QMap<QString, QString> m_txt;
    State m_state;
    std::optional<QString> m_lastError;
    QString m_announcedName;
    std::unique_ptr<QTcpServer> m_server;
    std::unique_ptr<Avahi> m_avahi;
    /// Avahi reports of an earlier start arrive late; they carry its number.
    int m_generation = 0;
};
