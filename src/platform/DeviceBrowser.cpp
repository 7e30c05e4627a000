/*
 * Keeps one list of connected cameras, fed by several monitors that report from their own threads.
 * Each report is queued to the browser's thread, where the list changes and the signals go out, so
 * the list itself needs no lock. The map from path to monitor has one, because opening a device
 * may happen on another thread. Stopping ends the monitors first and then clears both, and reports
 * still queued by then are ignored.
 */
#include "platform/DeviceBrowser.h"

#include "foundation/Log.h"
#include "platform/LibusbDeviceMonitor.h"

#include <algorithm>
#include <mutex>

DeviceBrowser::DeviceBrowser(std::vector<std::shared_ptr<UsbDeviceMonitor>> monitors, QObject* parent)
    : QObject(parent)
    , m_monitors(std::move(monitors))
{
    // Registered so that both types can travel through queued signal connections.
    qRegisterMetaType<UsbDeviceInfo>();
    qRegisterMetaType<std::shared_ptr<CameraDevice>>();
}

namespace {

std::mutex systemMonitorsMutex;
std::vector<std::shared_ptr<UsbDeviceMonitor>>& systemMonitors()
{
    static std::vector<std::shared_ptr<UsbDeviceMonitor>> monitors;
    return monitors;
}

} // namespace

void DeviceBrowser::addSystemMonitor(std::shared_ptr<UsbDeviceMonitor> monitor)
{
    if (!monitor)
        return;
    std::lock_guard lock(systemMonitorsMutex);
    systemMonitors().push_back(std::move(monitor));
}

std::unique_ptr<DeviceBrowser> DeviceBrowser::forThisSystem(QObject* parent)
{
    std::vector<std::shared_ptr<UsbDeviceMonitor>> monitors{std::make_shared<LibusbDeviceMonitor>()};
    {
        std::lock_guard lock(systemMonitorsMutex);
        // The pointers are copied, so browsers made one after another share the same added
        // monitors, while each gets a USB monitor of its own.
        monitors.insert(monitors.end(), systemMonitors().begin(), systemMonitors().end());
    }
    return std::make_unique<DeviceBrowser>(std::move(monitors), parent);
}

DeviceBrowser::~DeviceBrowser()
{
    // Joins the monitors' threads: no report can reach this object once it is gone.
    stop();
}

void DeviceBrowser::start()
{
    if (m_browsing)
        return;
    m_browsing = true;
    for (std::size_t i = 0; i < m_monitors.size(); ++i) {
        UsbDeviceMonitor::Callbacks callbacks;
        // The index tells `arrived` which monitor reported. It stays right because m_monitors does
        // not change after construction.
        callbacks.arrived = [this, i](std::vector<UsbDeviceInfo> devices) {
            QMetaObject::invokeMethod(
                this, [this, i, devices = std::move(devices)] { arrived(i, devices); }, Qt::QueuedConnection);
        };
        callbacks.left = [this](QString path) {
            QMetaObject::invokeMethod(
                this, [this, path = std::move(path)] { left(path); }, Qt::QueuedConnection);
        };
        m_monitors[i]->start(std::move(callbacks));
    }
}

void DeviceBrowser::stop()
{
    if (!m_browsing)
        return;
    m_browsing = false;
    for (const auto& monitor : m_monitors)
        monitor->stop();
    m_devices.clear();
    std::lock_guard lock(m_ownersMutex);
    m_owners.clear();
}

void DeviceBrowser::arrived(std::size_t monitor, const std::vector<UsbDeviceInfo>& devices)
{
    if (!m_browsing)
        return; // reported just before a stop
    // The new devices are gathered first because the signal must say whether more follow. A report
    // of three with one already known emits twice, with moreComing true and then false.
    std::vector<UsbDeviceInfo> fresh;
    for (const UsbDeviceInfo& device : devices) {
        const bool known = std::any_of(m_devices.cbegin(), m_devices.cend(),
            [&](const std::shared_ptr<CameraDevice>& d) { return d->path() == device.path; });
        if (!known)
            fresh.push_back(device);
    }
    for (std::size_t i = 0; i < fresh.size(); ++i) {
        const UsbDeviceInfo& device = fresh[i];
        {
            // The owner is entered before deviceAdded goes out, so a slot can open the path right
            // away.
            std::lock_guard lock(m_ownersMutex);
            m_owners[device.path] = m_monitors[monitor];
        }
        // The opener holds the monitor itself, not the browser, so the camera does not depend on
        // the browser's lifetime to open its path.
        auto camera = std::make_shared<CameraDevice>(
            device, [owner = m_monitors[monitor], path = device.path] { return owner->open(path); });
        m_devices.append(camera);
        Log::shared().info("usb",
            QStringLiteral("camera device %1 (%2:%3) at %4%5")
                .arg(device.displayName())
                .arg(device.vendorId, 4, 16, QLatin1Char('0'))
                .arg(device.productId, 4, 16, QLatin1Char('0'))
                .arg(device.path, device.problem.isEmpty() ? QString() : QStringLiteral(" — ") + device.problem));
        emit deviceAdded(camera, i + 1 < fresh.size());
    }
}

void DeviceBrowser::left(const QString& path)
{
    const auto it = std::find_if(m_devices.begin(), m_devices.end(),
        [&](const std::shared_ptr<CameraDevice>& device) { return device->path() == path; });
    if (it == m_devices.end())
        return;
    // This reference keeps the camera alive through the signal after the list has let go of it.
    // Slots then find it marked as removed and no longer in devices().
    const std::shared_ptr<CameraDevice> device = *it;
    m_devices.erase(it);
    {
        std::lock_guard lock(m_ownersMutex);
        m_owners.erase(path);
    }
    Log::shared().info(
        "usb", QStringLiteral("camera device %1 at %2 went away").arg(device->usbInfo().displayName(), path));
    device->markRemoved();
    emit deviceRemoved(device, false);
}

std::expected<std::shared_ptr<BulkPipe>, UsbError> DeviceBrowser::open(const QString& path) const
{
    std::shared_ptr<UsbDeviceMonitor> owner;
    {
        // The lock covers just the lookup. Opening can block, and holding the lock that long would
        // stall arrivals and removals on the GUI thread.
        std::lock_guard lock(m_ownersMutex);
        if (const auto it = m_owners.find(path); it != m_owners.end())
            owner = it->second;
    }
    if (!owner)
        return std::unexpected(UsbError::noDevice(QStringLiteral("no device at %1").arg(path)));
    return owner->open(path);
}
