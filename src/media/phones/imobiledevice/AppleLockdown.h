#pragma once

#include "media/phones/PhoneCamera.h"

#include <QString>

#include <expected>
#include <optional>

/// What an Apple device's lockdown service says of it: its name and kind,
/// and whether it trusts this computer. Reached through usbmuxd with
/// libimobiledevice, which stays inside this folder. Every call blocks
/// briefly: run them on the device worker.
namespace AppleLockdown {

/// Where pairing with this computer stands.
enum class Pairing {
    trusted,
    /// The "Trust This Computer?" question is on the device's screen.
    trustDialogPending,
    /// The device is locked with its passcode and cannot be asked.
    passcodeLocked,
    /// The operator answered "Don't Trust".
    denied,
    /// No pairing, or one the device no longer accepts.
    notPaired,
    /// Any other answer: nothing can be said.
    unknown,
};

/// The pairing a lockdownd result code stands for.
Pairing pairingFor(int lockdownResult);

/// The access a pairing gives; `lockedNow` is the device's own report, read
/// only once it trusts us. None for `unknown`.
std::optional<PhoneAccess> accessFor(Pairing pairing, bool lockedNow);

struct Identity {
    QString name;
    /// "iPhone", "iPad", ...
    QString productKind;
};

/// The device with this USB serial number, when lockdownd answers for it.
std::optional<Identity> identity(const QString& usbSerial);

/// Asks the device to trust this computer unless it does (a device that has
/// not been asked shows the question now) and reports the access that gives.
/// An error names why nothing could be learnt (no usbmuxd, no such device).
std::expected<PhoneAccess, QString> access(const QString& usbSerial);

} // namespace AppleLockdown
