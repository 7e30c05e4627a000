/*
 * Builds the two errors whose message tells the operator how to get the camera back.
 */
#include "platform/UsbError.h"

UsbError UsbError::busyDevice(const QString& device)
{
    return {Kind::busy,
        QStringLiteral("The camera %1 is in use by another program (a photo importer or the desktop's camera "
                       "volume monitor, such as gvfs-gphoto2-volume-monitor). Close that program, or unmount the "
                       "camera in the file manager, and connect again.")
            .arg(device)};
}

UsbError UsbError::accessDeniedDevice(const QString& device, const QString& nodePath)
{
    // The two-argument arg() fills both places in one pass, so a "%2" inside the device name is
    // not replaced.
    return {Kind::accessDenied,
        QStringLiteral("No permission to use the camera %1 (%2). Install the udev rule with scripts/install-deps, "
                       "then unplug the camera and plug it in again.")
            .arg(device, nodePath)};
}
