#pragma once

#include <QString>
#include <QStringList>

/// Whether the program may use video capture devices. Linux has no consent
/// prompt: access is granted when a video device can be opened, denied when
/// one exists that the user may not open (usually: not in the "video" group).
namespace CameraPermission {

enum class Result { granted, denied, restricted };

/// The platform status: like the consent states of other systems.
enum class Status { notDetermined, restricted, denied, authorized };

/// Looks at the given device nodes (default: /dev/video*).
Status status(const QStringList& devices = {});
Result request(const QStringList& devices = {});

/// Whether the system has a video device at all (/dev/video*).
bool hasVideoDevice();

/// What to tell the operator when access is denied.
QString deniedHelpText();

} // namespace CameraPermission
