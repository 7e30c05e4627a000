#pragma once

#include "platform/UsbDeviceMonitor.h"

#include <QStringList>

#include <memory>

/// The simulated devices a user can ask for by name: "canon-eos" is the
/// simulated EOS body, "nikon" the simulated Nikon body, "webcam" a video camera. Unknown names are logged and
/// left out.
namespace SimulatedDevices {

/// A monitor with the named devices plugged in; null when no name is given.
std::shared_ptr<UsbDeviceMonitor> monitorFor(const QStringList& names);

/// The devices named in QUORVEX_SIMULATED_DEVICES (a comma-separated list).
std::shared_ptr<UsbDeviceMonitor> monitorFromEnvironment();

/// Makes the simulated video camera the one to use when the system has none,
/// if "webcam" is named; true when it did. The camera shows the QR code of
/// QUORVEX_SIMULATED_WEBCAM_QR when that is set.
bool registerVideoCamera(const QStringList& names);
bool registerVideoCameraFromEnvironment();

/// The camera roll of the simulated phone, if "phone" is named: a folder of
/// dated photos (two IMG_0001.JPG in two folders among them) and a video
/// under `root`, made once, for libgphoto2's directory driver to browse as a
/// device. Empty when not named or when it cannot be written.
QString phoneFolder(const QStringList& names, const QString& root);
QString phoneFolderFromEnvironment(const QString& root);

/// Carries out one command on the simulated devices of the last `monitorFor`, as a hand
/// on the cable does: "unplug <name>" pulls its cable, "plug <name>" puts it back in,
/// "switch-off <name>" switches a body off and on again (a Canon body then loses the
/// pictures waiting in its memory for the host). The answer: "ok", or why not.
QString control(const QString& command);
/// Takes such commands, one a line, on the local socket `name` (a path) and answers each
/// with a line; true when it listens. For `scripts/run --demo` and tests of the program.
bool listenForControl(const QString& name);
/// The same on the socket QUORVEX_SIMULATED_CONTROL names, when it is set: a
/// name (no folder) of a socket in the private runtime folder.
bool listenForControlFromEnvironment();

} // namespace SimulatedDevices
