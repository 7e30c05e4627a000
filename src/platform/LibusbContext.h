#pragma once

#include "platform/UsbError.h"

#include <QString>

#include <memory>

struct libusb_context;

/// The process's libusb context, shared by the device monitor and every
/// open pipe; it ends when the last of them lets go.
class LibusbContext {
public:
    /// The context, or none when libusb cannot start here (no USB file system,
    /// as in some containers); the reason is logged once.
    static std::shared_ptr<LibusbContext> shared();

    explicit LibusbContext(libusb_context* context);
    ~LibusbContext();
    LibusbContext(const LibusbContext&) = delete;
    LibusbContext& operator=(const LibusbContext&) = delete;

    libusb_context* get() const { return m_context; }

private:
    libusb_context* m_context;
};

/// A libusb error code as an error of ours: "<what>: <libusb's words>".
UsbError libusbError(int code, const QString& what);
