#pragma once

#include "platform/CameraDevice.h"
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
///
/// Each device is one `CameraDevice` object for as long as it stays plugged
/// in: its removal reports the very object its arrival did, and that object
/// then stays usable (every request failing) for as long as anyone holds it.
class DeviceBrowser final : public QObject {
    Q_OBJECT
public:
    explicit DeviceBrowser(std::vector<std::shared_ptr<UsbDeviceMonitor>> monitors, QObject* parent = nullptr);
    ~DeviceBrowser() override;

    /// The browser of this system: the USB bus, plus every monitor added
    /// with `addSystemMonitor` before it was made.
    static std::unique_ptr<DeviceBrowser> forThisSystem(QObject* parent = nullptr);
    /// Adds a monitor (the application's simulated devices) to the browsers
    /// `forThisSystem` makes from now on.
    static void addSystemMonitor(std::shared_ptr<UsbDeviceMonitor> monitor);

    /// Starts the monitors; those present now are reported too. Does nothing while browsing.
    void start();
    /// Stops the monitors and forgets the devices; a later start reports them again.
    void stop();
    bool isBrowsing() const { return m_browsing; }

    /// The devices reported and not yet removed, in the order they came.
    const QList<std::shared_ptr<CameraDevice>>& devices() const { return m_devices; }

    /// Opens the still-image interface of a reported device. Blocks: call it on the device's worker.
    std::expected<std::shared_ptr<BulkPipe>, UsbError> open(const QString& path) const;

signals:
    /// A device came; `moreComing` when others of the same report follow at once.
    void deviceAdded(const std::shared_ptr<CameraDevice>& device, bool moreComing);
    /// A device went; it has already told its own observers (`CameraDevice::didRemove`).
    void deviceRemoved(const std::shared_ptr<CameraDevice>& device, bool moreGoing);

private:
    void arrived(std::size_t monitor, const std::vector<UsbDeviceInfo>& devices);
    void left(const QString& path);

    std::vector<std::shared_ptr<UsbDeviceMonitor>> m_monitors;
    bool m_browsing = false;
    QList<std::shared_ptr<CameraDevice>> m_devices;

    mutable std::mutex m_ownersMutex;
    /// Which monitor reported each path, for `open` from any thread.
    std::map<QString, std::shared_ptr<UsbDeviceMonitor>> m_owners;
};

Q_DECLARE_METATYPE(std::shared_ptr<CameraDevice>)
