#pragma once

#include "camera/CameraDeviceLink.h"

#include <memory>

/// The browser of the running application: cameras on the USB bus, and the
/// simulated bodies named in QUORVEX_SIMULATED_DEVICES.
std::shared_ptr<CameraBrowser> makeSystemCameraBrowser();
