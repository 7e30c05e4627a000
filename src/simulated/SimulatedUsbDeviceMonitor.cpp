/*
 * Keeps a pretend USB bus as one map of devices present and one of devices pulled out, and reports
 * arrivals and departures through the callbacks given to start(). Opening a device hands the
 * caller a pipe that the monitor itself holds only weakly, and a pipe that disconnects leads back
 * into unplug(). Where both locks are needed, m_reporting is taken before m_mutex. Callbacks and
 * the pipe's disconnect() run after m_mutex is released, so they can call back into the monitor.
 */
#include "simulated/SimulatedUsbDeviceMonitor.h"

#include "simulated/SimulatedPipeDevice.h"

void SimulatedUsbDeviceMonitor::plugIn(
    UsbDeviceInfo info, std::shared_ptr<SimulatedPipeDevice> device, SimulatedBulkPipe::Options options)
{
    // Reported in the order the bus changed: an arrival never overtakes the
    // departure before it, which a pipe's own thread may still be reporting.
    const std::lock_guard reporting(m_reporting);
    std::function<void(std::vector<UsbDeviceInfo>)> arrived;
    {
        std::lock_guard lock(m_mutex);
        // A path is in one of the two maps at most, so plugBack() cannot later bring an older
        // device back over this one.
        m_pulled.erase(info.path);
        m_devices[info.path] = Plugged{info, std::move(device), options, {}};
        if (m_started)
            arrived = m_callbacks.arrived;
    }
    if (arrived)
        arrived({std::move(info)});
}

void SimulatedUsbDeviceMonitor::unplug(const QString& path)
{
    const std::lock_guard reporting(m_reporting);
    std::shared_ptr<SimulatedBulkPipe> pipe;
    std::function<void(QString)> left;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_devices.find(path);
        // This also ends the recursion when the pipe's disconnect handler calls unplug() again for
        // the same path: the entry is already gone, so the departure is reported once.
        if (it == m_devices.end())
            return;
        pipe = it->second.pipe.lock();
        m_pulled[path] = Plugged{it->second.info, it->second.device, it->second.options, {}};
        m_devices.erase(it);
        if (m_started)
            left = m_callbacks.left;
    }
    if (pipe)
        pipe->disconnect();
    if (left)
        left(path);
}

bool SimulatedUsbDeviceMonitor::plugBack(const QString& path)
{
    Plugged pulled;
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_pulled.find(path);
        if (it == m_pulled.end() || m_devices.contains(path))
            return false;
        pulled = std::move(it->second);
        m_pulled.erase(it);
    }
    plugIn(std::move(pulled.info), std::move(pulled.device), pulled.options);
    return true;
}

bool SimulatedUsbDeviceMonitor::isPluggedIn(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    return m_devices.contains(path);
}

std::shared_ptr<SimulatedBulkPipe> SimulatedUsbDeviceMonitor::openPipe(const QString& path) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(path);
    return it == m_devices.end() ? nullptr : it->second.pipe.lock();
}

bool SimulatedUsbDeviceMonitor::start(Callbacks callbacks)
{
    std::vector<UsbDeviceInfo> present;
    {
        std::lock_guard lock(m_mutex);
        // A second start keeps the first callbacks; new ones are taken only after stop().
        if (m_started)
            return true;
        m_started = true;
        m_callbacks = std::move(callbacks);
        for (const auto& [path, plugged] : m_devices)
            present.push_back(plugged.info);
        if (present.empty() || !m_callbacks.arrived)
            return true;
    }
    m_callbacks.arrived(std::move(present));
    return true;
}

void SimulatedUsbDeviceMonitor::stop()
{
    std::lock_guard lock(m_mutex);
    m_started = false;
    m_callbacks = {};
}

std::expected<std::shared_ptr<BulkPipe>, UsbError> SimulatedUsbDeviceMonitor::open(const QString& path)
{
    std::lock_guard lock(m_mutex);
    const auto it = m_devices.find(path);
    if (it == m_devices.end())
        return std::unexpected(UsbError::noDevice(QStringLiteral("no simulated device at %1").arg(path)));
    Plugged& plugged = it->second;
    // Busy lasts only while the earlier pipe is both alive and connected; dropping the last
    // reference to it frees the device.
    if (auto open = plugged.pipe.lock(); open && open->isConnected())
        return std::unexpected(UsbError::busyDevice(plugged.info.displayName()));
    // The handler set below holds the monitor weakly, so an open pipe does not keep it alive.
    auto pipe = std::make_shared<SimulatedBulkPipe>(plugged.device, plugged.options);
    // A device that vanishes is off the bus, as an unplugged one is.
    pipe->setDisconnectHandler([monitor = weak_from_this(), path] {
        if (auto self = monitor.lock())
            self->unplug(path);
    });
    plugged.pipe = pipe;
    return pipe;
}
