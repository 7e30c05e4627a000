#pragma once

#include "platform/UsbDeviceMonitor.h"
#include "simulated/SimulatedBulkPipe.h"

#include <map>
#include <memory>
#include <mutex>

class SimulatedPipeDevice;

/// The twin of the libusb monitor: devices simulated in this process, which
/// a test or the demo plugs in and pulls out. Opening one gives a simulated
/// pipe to it; a device already open elsewhere answers busy, as a claimed
/// interface does; pulling it out makes its open pipe vanish, and a pipe that
/// vanishes by itself (a fault a test asked for) takes its device off the bus.
/// Made with std::make_shared.
class SimulatedUsbDeviceMonitor final : public UsbDeviceMonitor,
                                        public std::enable_shared_from_this<SimulatedUsbDeviceMonitor> {
public:
    /// Plugs a device in under `info.path`; reported at once while started.
    void plugIn(UsbDeviceInfo info, std::shared_ptr<SimulatedPipeDevice> device,
        SimulatedBulkPipe::Options options = SimulatedBulkPipe::Options{});
    /// Pulls the device out: its open pipe vanishes and the departure is reported.
    void unplug(const QString& path);
    /// Plugs a device pulled out (or one whose pipe vanished) back in, as it was; false when
    /// none was pulled out under `path` or one is plugged in there.
    bool plugBack(const QString& path);
    /// A device is plugged in under `path`.
    bool isPluggedIn(const QString& path) const;

    /// The pipe opened last for the device while it is still open, for faults a test injects.
    std::shared_ptr<SimulatedBulkPipe> openPipe(const QString& path) const;

    bool start(Callbacks callbacks) override;
    void stop() override;
    std::expected<std::shared_ptr<BulkPipe>, UsbError> open(const QString& path) override;

private:
    struct Plugged {
        UsbDeviceInfo info;
        std::shared_ptr<SimulatedPipeDevice> device;
        SimulatedBulkPipe::Options options;
        std::weak_ptr<SimulatedBulkPipe> pipe;
    };

    mutable std::mutex m_mutex;
    /// Held from a change of the bus until it is reported (a pipe's thread
    /// reports its vanishing; its own report may unplug again).
    std::recursive_mutex m_reporting;
    std::map<QString, Plugged> m_devices;
    /// Devices pulled out, as they were, for `plugBack`.
    std::map<QString, Plugged> m_pulled;
    Callbacks m_callbacks;
    bool m_started = false;
};
