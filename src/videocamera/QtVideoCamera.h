#pragma once

#include "videocamera/VideoCamera.h"

#include <QCameraDevice>
#include <QTimer>
#include <QVideoFrame>

#include <memory>

class QCamera;
class QImageCapture;
class QMediaCaptureSession;
class QVideoSink;

/// The system's default video input through Qt Multimedia.
class QtVideoCamera final : public VideoCamera {
    Q_OBJECT
public:
    explicit QtVideoCamera(QObject* parent = nullptr);
    /// One particular video input (the device browser's choice).
    explicit QtVideoCamera(const QCameraDevice& device, QObject* parent = nullptr);
    ~QtVideoCamera() override;

    QString name() const override;
    bool isAvailable() const override;
    QList<VideoCameraFormat> formats() const override;
    int activeFormat() const override;
    void start() override;
    void stop() override;
    bool isRunning() const override;
    void takePhoto(QSize size) override;

private:
    void deliverFrame();

    QCameraDevice m_device;
    std::unique_ptr<QCamera> m_camera;
    std::unique_ptr<QMediaCaptureSession> m_session;
    std::unique_ptr<QImageCapture> m_capture;
    std::unique_ptr<QVideoSink> m_sink;
    /// The newest frame the sink handed over, not yet converted and sent on.
    QVideoFrame m_pendingFrame;
    /// Runs out when the running camera's stream sends no frame for a while.
    QTimer m_hangs;
};
