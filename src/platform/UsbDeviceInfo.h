#pragma once

#include <QMetaType>
#include <QString>

#include <cstdint>
#include <vector>

/// One USB device with a PTP still-image interface, as the bus describes it
/// before anything is opened.
struct UsbDeviceInfo {
    std::uint8_t bus = 0;
    /// Port numbers from the root hub down to the device.
    std::vector<std::uint8_t> ports;
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    /// Strings the device reports (empty when they could not be read, for example without permission).
    QString manufacturer;
    QString product;
    QString serialNumber;
    /// The device node, for messages ("/dev/bus/usb/001/005").
    QString nodePath;
    /// Why the device cannot be used by this user, or empty.
    QString problem;

    /// Identity while the device stays in its socket: bus and port path, "usb:1-4.2".
    /// A simulated device has a path of its own ("sim:canon-eos").
    QString path;

    /// "usb:<bus>-<port>.<port>...".
    static QString pathFor(std::uint8_t bus, const std::vector<std::uint8_t>& ports);
    /// The name to show: the product string, else "USB device 04a9:3215".
    QString displayName() const;
};

Q_DECLARE_METATYPE(UsbDeviceInfo)
