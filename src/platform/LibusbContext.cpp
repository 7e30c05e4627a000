/*
 * Starts and ends libusb and translates its error codes. shared() gives callers the same context
 * under a static mutex but keeps only a weak pointer to it, so libusb_exit() runs when the last
 * caller lets go, and a later call starts libusb again.
 */
#include "platform/LibusbContext.h"

#include "foundation/Log.h"

#include <libusb.h>

#include <mutex>

std::shared_ptr<LibusbContext> LibusbContext::shared()
{
    static std::mutex mutex;
    static std::weak_ptr<LibusbContext> current;
    static bool failureLogged = false;
    std::lock_guard lock(mutex);
    if (auto context = current.lock())
        return context;
    libusb_context* raw = nullptr;
    if (const int result = libusb_init(&raw); result != LIBUSB_SUCCESS) {
        if (!failureLogged)
            Log::shared().error("usb",
                QStringLiteral("USB cameras are not available: ")
                    + libusbError(result, QStringLiteral("libusb_init")).message);
        // Only the logging is remembered, not the failure: the next call tries libusb_init() again
        // but stays quiet if that fails too.
        failureLogged = true;
        return nullptr;
    }
    auto context = std::make_shared<LibusbContext>(raw);
    current = context;
    return context;
}

LibusbContext::LibusbContext(libusb_context* context)
    : m_context(context)
{
}

LibusbContext::~LibusbContext()
{
    libusb_exit(m_context);
}

UsbError libusbError(int code, const QString& what)
{
    const QString text = what + QStringLiteral(": ") + QString::fromUtf8(libusb_strerror(code));
    // Codes with a kind of their own can be told apart by callers; the rest become io and differ
    // only in their text.
    switch (code) {
    case LIBUSB_ERROR_TIMEOUT: return {UsbError::Kind::timeout, text};
    case LIBUSB_ERROR_PIPE: return {UsbError::Kind::stall, text};
    case LIBUSB_ERROR_NO_DEVICE: return {UsbError::Kind::noDevice, text};
    case LIBUSB_ERROR_BUSY: return {UsbError::Kind::busy, text};
    case LIBUSB_ERROR_ACCESS: return {UsbError::Kind::accessDenied, text};
    case LIBUSB_ERROR_OVERFLOW: return {UsbError::Kind::overflow, text};
    default: return {UsbError::Kind::io, text};
    }
}
