#pragma once

#include "platform/UsbDeviceMonitor.h"

#include <QStringList>

#include <memory>

/// The simulated devices a user can ask for by name: "canon-eos" is the
/// simulated EOS body. Unknown names are logged and left out.
namespace SimulatedDevices {

/// A monitor with the named devices plugged in; null when no name is given.
std::shared_ptr<UsbDeviceMonitor> monitorFor(const QStringList& names);

/// The devices named in QUORVEX_SIMULATED_DEVICES (a comma-separated list).
std::shared_ptr<UsbDeviceMonitor> monitorFromEnvironment();

} // namespace SimulatedDevices
