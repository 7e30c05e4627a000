#pragma once

#include <QWidget>

#include <memory>

class VideoCamera;
class VideoPreview;

/// The live picture of one video device. The camera is asked for once the
/// page is up and is stopped when the page goes, even when its start has not
/// finished yet, so no camera keeps running for a page nobody sees.
/// (Named after the macOS camera page; here the device is a V4L2 camera
/// through Qt Multimedia.)
class MacCameraLiveView final : public QWidget {
    Q_OBJECT
public:
    MacCameraLiveView(QString cameraName, QString deviceID, QWidget* parent = nullptr);
    ~MacCameraLiveView() override;

    /// Stops the camera whatever state its start is in.
    void stopSession();

signals:
    /// The start has run (with or without a camera).
    void sessionStarted();

private:
    void startSession();

    QString m_cameraName;
    QString m_deviceID;
    std::unique_ptr<VideoCamera> m_camera;
    VideoPreview* m_preview;
};
