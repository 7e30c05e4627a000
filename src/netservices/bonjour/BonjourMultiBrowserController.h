#pragma once

#include "netservices/bonjour/BonjourAddressResolver.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class BonjourBrowser;

/// Browses several service types at once (one `BonjourBrowser` each), merges
/// what they list into one name-sorted list, resolves every entry to its
/// addresses and port, and knocks on that port over TCP to tell whether the
/// service is alive. Keeps one status text per browsed type. Logs under
/// "bonjour.resolve" and "bonjour.probe". GUI thread only.
class BonjourMultiBrowserController final : public QObject {
    Q_OBJECT
public:
    struct Entry {
        enum class Liveness {
            unknown = 1,
            probing,
            alive,
            dead,
        };
        /// The browsed type, "|", the instance name.
        QString id;
        /// The type as passed to `scan`, not as discovery reports it.
        QString serviceType;
        QString name;
        QString hostname;
        QMap<QString, QString> txt;
        /// Empty: not (yet) resolved.
        QStringList ips;
        /// Below 1: no usable port.
        int port = 0;
        Liveness liveness = Liveness::unknown;

        bool operator==(const Entry&) const = default;
    };

    /// How entries are resolved and knocked on; the network's unless a test puts its own.
    struct Services {
        std::function<QFuture<BonjourAddressResolver::Result>(const QString& name, const QString& type)> resolve;
        std::function<QFuture<bool>(const QString& address, quint16 port)> probe;
    };

    explicit BonjourMultiBrowserController(QObject* parent = nullptr);
    explicit BonjourMultiBrowserController(Services services, QObject* parent = nullptr);
    ~BonjourMultiBrowserController() override;

    const QList<Entry>& entries() const { return m_entries; }
    bool isScanning() const { return m_isScanning; }
    /// Keyed by the type text passed to `scan`; a QMap keeps the keys in plain string order.
    const QMap<QString, QString>& perTypeStatus() const { return m_perTypeStatus; }

    /// Browses exactly these types from now on; an empty list only stops.
    void scan(const QStringList& serviceTypes);
    /// Stops every browse and clears the lists.
    void stop();

    /// The port a knock uses: clamped into 0...65535.
    static quint16 probePort(int port);

signals:
    void entriesChanged();
    void isScanningChanged(bool scanning);
    void perTypeStatusChanged();

private:
    void rebuild();
    void startProbe(const QString& id);
    void setEntries(QList<Entry> entries);
    void setStatus(const QString& type, const QString& status);
    Entry* findEntry(const QString& id);

    Services m_services;
    std::vector<std::unique_ptr<BonjourBrowser>> m_browsers;
    QList<QMetaObject::Connection> m_cancellables;
    QList<Entry> m_entries;
    bool m_isScanning = false;
    QMap<QString, QString> m_perTypeStatus;
    QSet<QString> m_resolutionsInProgress;
    QSet<QString> m_probesInProgress;
    /// Counts `stop`s: a resolution or knock of an earlier scan finds another number and changes nothing.
    int m_generation = 0;
};
