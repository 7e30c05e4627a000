#pragma once

#include "camera/CanonDebugCommands.h"

#include <QString>

#include <functional>

class CanonTetherSession;
class PTPCameraManaging;
class QObject;
struct LiveViewLink;

/// What the tether screen uses of a Canon body beyond what every camera offers: the
/// capture session (its loops, its queue, its status line), the step-by-step commands,
/// the live view and a shutter that reports its end. The screens reach the Canon
/// manager through this and `PTPCameraManaging` only. GUI thread.
class CanonTethering {
public:
    virtual ~CanonTethering() = default;

    /// The same body through the interface of every camera.
    virtual PTPCameraManaging& camera() = 0;
    virtual const CanonTetherSession& tether() const = 0;
    virtual CanonDebugCommands debugCommands() = 0;
    virtual LiveViewLink liveViewLink() = 0;
    /// The screens clear the last failure text before they start an action that may set it.
    virtual void clearLastErrorMessage() = 0;
    /// Releases the shutter and brings the photo in, then `done` on the GUI thread once the
    /// release and its wait have ended (not when `context` is gone by then).
    virtual void captureAndDownload(QObject* context, std::function<void()> done) = 0;
    /// The folder the tethered photos are saved in.
    virtual QString photoFolder() const = 0;
};
