#pragma once

#include "platform/BulkPipe.h"
#include "platform/UsbDeviceInfo.h"

#include <QString>

#include <expected>
#include <functional>
#include <memory>
#include <vector>

/// Watches for devices with a PTP still-image interface and opens them.
/// The libusb backend watches the bus; its simulated twin serves devices
/// that live in this process.
class UsbDeviceMonitor {
public:
    struct Callbacks {
        /// Devices that arrived together (the first report lists those already present). Any thread.
        std::function<void(std::vector<UsbDeviceInfo>)> arrived;
        /// A device left, by its path. Any thread.
        std::function<void(QString path)> left;
    };

    virtual ~UsbDeviceMonitor() = default;

    /// Starts reporting; false (with the reason logged) when devices cannot be watched here.
    virtual bool start(Callbacks callbacks) = 0;
    /// Stops reporting; no callback runs once it returns.
    virtual void stop() = 0;

    /// Opens and claims the still-image interface of the device at `path`.
    virtual std::expected<std::shared_ptr<BulkPipe>, UsbError> open(const QString& path) = 0;
};
