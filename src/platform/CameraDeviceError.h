#pragma once

#include "platform/UsbError.h"
#include "ptp/PTPTransportError.h"

#include <QMetaType>
#include <QString>

#include <cstdint>

/// Why a request to a camera device failed, in words for the operator.
struct CameraDeviceError {
    enum class Kind {
        /// The device is gone (unplugged, switched off) or its session is closed.
        gone,
        /// Another program holds the device.
        busy,
        /// This user may not open the device.
        accessDenied,
        /// The device did not answer in time.
        timeout,
        /// The link failed or the device broke the protocol.
        io,
        /// The device answered with an error code (`responseCode`).
        refused,
        /// The downloaded file could not be written.
        fileSystem,
    };

    Kind kind = Kind::io;
    QString message;
    /// The PTP response code of `refused`, else 0.
    std::uint16_t responseCode = 0;

    /// The text to show, as the platform's errors offer it.
    const QString& localizedDescription() const { return message; }

    static CameraDeviceError fromUsb(const UsbError& error);
    static CameraDeviceError fromTransport(const PTPTransportError& error);
    /// "The camera refused <what>: <response code's description> (0x2009)".
    static CameraDeviceError refused(const QString& what, std::uint16_t responseCode);
    static CameraDeviceError gone();
};

Q_DECLARE_METATYPE(CameraDeviceError)
