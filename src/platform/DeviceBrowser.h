#pragma once

#include "platform/UsbDeviceMonitor.h"

#include <QList>
#include <QObject>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

/// Reports the cameras and other PTP devices that come and go, from every
/// monitor it is given (the USB bus, simulated devices). The monitors call
/// from their own threads; the browser hands each report to the GUI thread
/// and announces it there. Only devices with a still-image interface appear.
class DeviceBrowser final : public QObject {
    Q_OBJECT
public:
    explicit DeviceBrowser(std::vector<std::shared_ptr<UsbDeviceMonitor>> monitors, QObject* parent = nullptr);
    ~DeviceBrowser() override;

    /// Starts the monitors; those present now are reported too. Does nothing while browsing.
    void start();
    /// Stops the monitors and forgets the devices; a later start reports them again.
    void stop();
    bool isBrowsing() const { return m_browsing; }

    /// The devices reported and not yet removed, in the order they came.
    QList<UsbDeviceInfo> devices() const { return m_devices; }

    /// Opens the still-image interface of a reported device. Blocks: call it on the device's worker.
    std::expected<std::shared_ptr<BulkPipe>, UsbError> open(const QString& path) const;

signals:
    /// A device came; `moreComing` when others of the same report follow at once.
    void deviceAdded(const UsbDeviceInfo& device, bool moreComing);
    /// A device went.
    void deviceRemoved(const UsbDeviceInfo& device, bool moreGoing);

private:
    void arrived(std::size_t monitor, const std::vector<UsbDeviceInfo>& devices);
    void left(const QString& path);

    std::vector<std::shared_ptr<UsbDeviceMonitor>> m_monitors;
    bool m_browsing = false;
    QList<UsbDeviceInfo> m_devices;

    mutable std::mutex m_ownersMutex;
    /// Which monitor reported each path, for `open` from any thread.
    std::map<QString, std::shared_ptr<UsbDeviceMonitor>> m_owners;
};
