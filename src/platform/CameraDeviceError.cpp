/*
 * Builds the errors shown to the operator from three sources: USB failures, PTP transport failures
 * and the device's own refusals. USB messages pass through unchanged, while transport messages are
 * put in brackets inside a full sentence. Only a refusal carries a response code.
 */
#include "platform/CameraDeviceError.h"

#include "ptp/PTPResponse.h"

CameraDeviceError CameraDeviceError::fromUsb(const UsbError& error)
{
    switch (error.kind) {
    case UsbError::Kind::noDevice: return {Kind::gone, error.message, 0};
    case UsbError::Kind::busy: return {Kind::busy, error.message, 0};
    case UsbError::Kind::accessDenied: return {Kind::accessDenied, error.message, 0};
    case UsbError::Kind::timeout: return {Kind::timeout, error.message, 0};
    // Kinds without a case of their own count as a broken link.
    default: return {Kind::io, error.message, 0};
    }
}

CameraDeviceError CameraDeviceError::fromTransport(const PTPTransportError& error)
{
    switch (error.kind) {
    case PTPTransportError::Kind::closed:
        return {Kind::gone, QStringLiteral("The camera is no longer connected (%1).").arg(error.message), 0};
    case PTPTransportError::Kind::timeout:
        return {Kind::timeout, QStringLiteral("The camera did not answer in time (%1).").arg(error.message), 0};
    default: return {Kind::io, QStringLiteral("The connection to the camera failed (%1).").arg(error.message), 0};
    }
}

// The code is written as at least four hex digits, padded with zeros and in lower case: 8221
// becomes "0x201d". The number itself is kept beside the text, so callers need not parse it.
CameraDeviceError CameraDeviceError::refused(const QString& what, std::uint16_t responseCode)
{
    return {Kind::refused,
        QStringLiteral("The camera refused %1: %2 (0x%3)")
            .arg(what, PTPResponse::description(responseCode))
            .arg(responseCode, 4, 16, QLatin1Char('0')),
        responseCode};
}

CameraDeviceError CameraDeviceError::gone()
{
    return {Kind::gone, QStringLiteral("The camera is no longer connected."), 0};
}
