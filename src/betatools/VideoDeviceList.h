#pragma once

#include "videocamera/VideoCameraSource.h"

#include <QList>
#include <QString>

/// How the video-device browser describes a device.
namespace VideoDeviceList {

using Device = VideoCameraSource::DeviceDescription;

/// iPhones, iPads and iPods, told by model or name.
bool isIOSDevice(const Device& device);
/// The row's symbol: "ipad", "iphone", "web.camera", "camera.fill" or "video.fill".
QString iconForCamera(const Device& device);
/// "Built-in — 1920x1080", "Screen Mirror — —", ...
QString cameraDetails(const Device& device);
/// The largest format as "WxH" (the first of equal areas), or "—".
QString maxResolution(const Device& device);
/// "[MacCamera] Found: ..." for one device.
QString foundLine(const Device& device);

} // namespace VideoDeviceList
