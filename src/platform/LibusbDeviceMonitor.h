#pragma once

#include "platform/UsbDeviceMonitor.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

class LibusbContext;
struct libusb_device;

/// Watches the USB bus through libusb: hotplug events (or, where the
/// platform has none, a scan every two seconds) handled on a thread of its
/// own, which reads each new device's descriptors and strings and reports
/// the devices that have a still-image interface (class 6, subclass 1,
/// protocol 1).
class LibusbDeviceMonitor final : public UsbDeviceMonitor {
public:
    LibusbDeviceMonitor();
    ~LibusbDeviceMonitor() override;

    bool start(Callbacks callbacks) override;
    void stop() override;
    std::expected<std::shared_ptr<BulkPipe>, UsbError> open(const QString& path) override;

    /// Called by libusb on the monitor's thread.
    void hotplugEvent(libusb_device* device, bool arrived);

    /// Rounds of the watching thread done since start; after the first, the
    /// devices present at start have been reported.
    int roundsDone() const { return m_rounds.load(); }

private:
    struct Pending {
        libusb_device* device = nullptr; // referenced, for arrivals
        QString path; // for departures
        bool arrived = false;
    };

    void run(std::stop_token stop);
    void handlePending();
    void scan();

    std::shared_ptr<LibusbContext> m_context;
    Callbacks m_callbacks;
    std::jthread m_thread;
    std::atomic<bool> m_hotplug{false};
    std::atomic<int> m_rounds{0};
    int m_hotplugHandle = 0;

    std::mutex m_mutex;
    std::vector<Pending> m_pending;
    /// Paths reported as arrived and not yet as left; only the monitor's thread touches it.
    std::set<QString> m_reported;
};
