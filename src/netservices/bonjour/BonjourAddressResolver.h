#pragma once

#include <QByteArrayView>
#include <QFuture>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

/// Turns one service instance (name, type, domain) into its numeric
/// addresses and port through the avahi-daemon, as one call with a time-out.
/// Never fails with an error: every failure is the empty result. The first
/// report ends the resolution; later ones change nothing. GUI thread only.
class BonjourAddressResolver final : public QObject {
    Q_OBJECT
public:
    struct Result {
        /// Without duplicates, in ascending plain string order.
        QStringList ips;
        int port = 0;
        bool operator==(const Result&) const = default;
    };
    struct Query {
        QString name;
        QString type;
        QString domain;
    };
    /// Starts the platform lookup for `query`; it reports back through the
    /// resolver's three report calls. The Avahi one unless a test puts its own.
    using Lookup = std::function<void(BonjourAddressResolver& resolver, const Query& query)>;

    /// A resolver of its own that lives until the result is there.
    static QFuture<Result> resolve(const QString& name, const QString& type,
        const QString& domain = QStringLiteral("local."), double timeoutSeconds = 3.0);

    explicit BonjourAddressResolver(Lookup lookup = {}, QObject* parent = nullptr);
    ~BonjourAddressResolver() override;

    /// One resolution per resolver; the time-out ends it empty.
    QFuture<Result> run(const QString& name, const QString& type, const QString& domain, double timeoutSeconds);

    /// The lookup found the service: each element is the raw bytes of one socket address.
    void didResolveAddress(const QList<QByteArray>& socketAddresses, int port);
    void didNotResolve();
    void didStop();

    /// A type ends in exactly one added "." ("_ssh._tcp" → "_ssh._tcp."); one that has it stays.
    static QString normalizedType(const QString& type);
    /// The numeric text of one socket address (IPv4 or IPv6, with its scope); empty when it cannot be rendered.
    static QStringList ipFromSockaddr(QByteArrayView bytes);

signals:
    void finished(const BonjourAddressResolver::Result& result);

private:
    struct Avahi;
    void finish(const Result& result);
    void startAvahiLookup(const Query& query);

    Lookup m_lookup;
    std::optional<QPromise<Result>> m_continuation;
    std::unique_ptr<Avahi> m_service;
    QTimer m_timeout;
    int m_generation = 0;
};
