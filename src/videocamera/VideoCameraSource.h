#pragma once

#include "videocamera/VideoCamera.h"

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

} // namespace VideoCameraSource
