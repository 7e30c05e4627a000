#pragma once

#include "netservices/bonjour/DiscoveredService.h"

#include <QList>
#include <QObject>

#include <memory>
#include <optional>

/// Finds the instances of one DNS-SD service type through the avahi-daemon
/// and resolves each (host name, address, port, TXT entries); `services` is
/// the current set, sorted by name. GUI thread only; writes no log lines.
class BonjourBrowser final : public QObject {
    Q_OBJECT
public:
    explicit BonjourBrowser(QString serviceType, QObject* parent = nullptr);
    ~BonjourBrowser() override;

    const QList<DiscoveredService>& services() const { return m_services; }
    bool isScanning() const { return m_isScanning; }
    std::optional<QString> lastError() const { return m_lastError; }
    const QString& serviceType() const { return m_serviceType; }

    /// Does nothing while a browse exists, also a failed one; clears `lastError`.
    void start();
    /// Ends the browse; `services` and `lastError` stay.
    void stop();

signals:
    void servicesChanged(const QList<DiscoveredService>& services);
    void isScanningChanged(bool scanning);
    void lastErrorChanged(const std::optional<QString>& error);

private:
    friend struct BonjourBrowserCallbacks;
    struct Avahi;
    void setScanning(bool scanning);
    void setError(const std::optional<QString>& error);
    void fail(const QString& description);
    void schedulePublish();
    void publish();

    const QString m_serviceType;
    QList<DiscoveredService> m_services;
    bool m_isScanning = false;
    std::optional<QString> m_lastError;
    std::unique_ptr<Avahi> m_avahi;
    int m_generation = 0;
    bool m_publishPending = false;
};
