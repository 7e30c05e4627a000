#pragma once

#include "videocamera/VideoCamera.h"

#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>

/// Where the program's video camera comes from: the system's default video
/// input when a /dev/video device exists, else a simulated camera registered
/// at start-up, else none.
namespace VideoCameraSource {

using Factory = std::function<std::unique_ptr<VideoCamera>()>;

/// Registers the camera to use when the system has none (the simulated one).
void setFallback(Factory factory);

/// A new camera, or null when there is none at all.
std::unique_ptr<VideoCamera> create();

/// Whether create() would give a camera.
bool isCameraAvailable();

/// One video input as the device browser lists it.
struct DeviceDescription {
    enum class Kind { unknown, builtIn, external };
    QString id;
    QString name;
    /// What the system tells of the model (the device node's id on Linux).
    QString model;
    Kind kind = Kind::unknown;
    /// The sizes of its video formats, in the device's order.
    QList<QSize> videoSizes;
    bool carriesVideo = true;
    bool carriesMuxed = false;
    bool carriesAudio = false;
};

/// The system's video inputs, or the registered fallback camera when the
/// system has none.
QList<DeviceDescription> devices();
/// A camera for one of devices(); null when the device is gone.
std::unique_ptr<VideoCamera> create(const QString& deviceId);
/// The id the fallback camera is listed under.
inline constexpr const char* kFallbackId = "fallback-camera";

} // namespace VideoCameraSource
