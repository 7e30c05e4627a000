#pragma once

#include "media/phones/PhoneCamera.h"

#include <functional>

/// PTP and MTP devices through libgphoto2; libgphoto2 stays inside this folder.
namespace GPhotoCamera {

/// Opens a session with the device at `address`.
std::expected<std::unique_ptr<PhoneCamera>, QString> open(const PhoneDeviceAddress& address);

/// The devices attached now, with their USB vendor and product when known.
std::vector<PhoneDeviceAddress> detect();

/// A folder browsed as a device by libgphoto2's directory driver: a real
/// peer without hardware, reported with the given name, kind, vendor and
/// product (the driver's own name is not the device's).
PhoneDeviceAddress folderDevice(
    const QString& folder, const QString& name, const QString& productKind, int usbVendor, int usbProduct);

/// The text for a libgphoto2 result code; a device claimed by another
/// program is named as the cause, with what to do.
QString errorText(int code);

} // namespace GPhotoCamera
