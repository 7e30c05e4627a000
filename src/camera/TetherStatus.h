#pragma once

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
    /// A photo is held on the camera because the host has no room for it.
    virtual bool hostCannotSave() const = 0;
    /// Why the last shutter press brought no photo; none after one that fired.
    virtual std::optional<QString> shutterFailure() const = 0;

signals:
    /// Which loops run changed; sent after the change.
    void runningChanged();
};
