#pragma once

#include "platform/DeviceBrowser.h"

#include <memory>

/// The one device browser of the application, which the Canon and the Nikon
/// manager share: the simulated devices' monitor can report to one browser only,
/// and one watch of the bus is enough for both.
namespace CameraBrowser {
std::shared_ptr<DeviceBrowser> shared();
} // namespace CameraBrowser
