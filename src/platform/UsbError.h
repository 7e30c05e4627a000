#pragma once

#include <QString>

/// Why a USB operation failed, in words the operator can act on.
struct UsbError {
    enum class Kind {
        /// The transfer did not finish in time.
        timeout,
        /// The endpoint is halted (the device stalled it).
        stall,
        /// The device is gone: unplugged, switched off or reset.
        noDevice,
        /// Another program holds the device's interface.
        busy,
        /// The user may not open the device node.
        accessDenied,
        /// The device sent more than the buffer could take.
        overflow,
        /// The device broke the PTP container format.
        protocol,
        /// Any other failure of the link.
        io,
    };

    Kind kind = Kind::io;
    QString message;

    static UsbError timeout(QString message) { return {Kind::timeout, std::move(message)}; }
    static UsbError stall(QString message) { return {Kind::stall, std::move(message)}; }
    static UsbError noDevice(QString message) { return {Kind::noDevice, std::move(message)}; }
    static UsbError protocol(QString message) { return {Kind::protocol, std::move(message)}; }
    static UsbError io(QString message) { return {Kind::io, std::move(message)}; }

    /// "The camera is in use by another program ..." for the device named `device`.
    static UsbError busyDevice(const QString& device);
    /// "No permission to use the camera ..." for the device named `device` at `nodePath`.
    static UsbError accessDeniedDevice(const QString& device, const QString& nodePath);

    /// The same error with `context` put in front ("GetObject data phase: ...").
    UsbError prefixed(const QString& context) const { return {kind, context + QStringLiteral(": ") + message}; }
};
