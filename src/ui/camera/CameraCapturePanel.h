#pragma once

#include <QWidget>

class PTPCameraManaging;
class QLabel;
class QPushButton;

/// The Capture section of the camera window until the full tether screen
/// exists: live view (Canon bodies), the shutter, and what the last shot left on disk.
class CameraCapturePanel final : public QWidget {
    Q_OBJECT
public:
    explicit CameraCapturePanel(PTPCameraManaging& camera, QWidget* parent = nullptr);

private:
    void update();

    PTPCameraManaging& m_camera;
    QPushButton* m_liveView;
    QPushButton* m_takePhoto;
    QLabel* m_count;
    QLabel* m_last;
    QLabel* m_preview;
};
