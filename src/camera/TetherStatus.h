#pragma once

#include "camera/PhotoLedger.h"

#include <QObject>
#include <QString>

#include <optional>

/// What Home says of a tethered body's capture session beside its connection: whether
/// the session runs, whether a photo waits because the host cannot save it, and why the
/// last shutter press brought nothing. The camera's own facts are `PTPCameraManaging`'s.
class TetherStatus : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    /// The collector and the downloader both run.
    virtual bool isSessionRunning() const = 0;
    /// The photos held on the camera because the host could not save them, by cause.
    virtual PhotoLedger::HostHold hostHold() const = 0;
    /// Some photo is held on the camera because the host could not save it.
    bool hostCannotSave() const { return hostHold().count() > 0; }
    /// Why the last shutter press brought no photo; none after one that fired.
    virtual std::optional<QString> shutterFailure() const = 0;

signals:
    /// Which loops run changed; sent after the change.
    void runningChanged();
};
