#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>

/// One capture format of a video camera: the size of its video frames and the
/// photo sizes it can take (empty where the backend lists none).
struct VideoCameraFormat {
    QSize videoSize;
    QList<QSize> photoSizes;

    /// The photo sizes, or the video size where the backend lists none.
    QList<QSize> stillSizes() const { return photoSizes.isEmpty() ? QList<QSize>{videoSize} : photoSizes; }
};

/// A video camera as the camera sheet and the QR scanner use it. Lives on the
/// main thread; frames and photos are signalled there.
class VideoCamera : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~VideoCamera() override = default;

    virtual QString name() const = 0;
    /// False when there is no device behind this camera (nothing will come).
    virtual bool isAvailable() const = 0;
    virtual QList<VideoCameraFormat> formats() const = 0;
    virtual int activeFormat() const = 0;

    /// Asynchronous: frames follow once it runs. Starting a running camera does nothing.
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual bool isRunning() const = 0;

    /// Takes one photo at `size` (one of the active format's still sizes),
    /// or at the format's largest when `size` is empty; `photoTaken` follows.
    virtual void takePhoto(QSize size) = 0;

    /// Every size photos can come in, over all formats.
    QList<QSize> allStillSizes() const;
    /// The still sizes of the active format.
    QList<QSize> activeStillSizes() const;
    /// Width over height of the active format's frames; 0 when unknown.
    double videoAspect() const;

signals:
    void frameArrived(const QImage& frame);
    void photoTaken(const QImage& photo);
    void runningChanged(bool running);
};
