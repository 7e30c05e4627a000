#pragma once

#include <QWidget>

class CanonCameraManager;
class QLabel;
class QPushButton;

/// The Capture section of the camera window until the full tether screen
/// exists: live view, the shutter, and what the last shot left on disk.
class CameraCapturePanel final : public QWidget {
    Q_OBJECT
public:
    explicit CameraCapturePanel(CanonCameraManager& camera, QWidget* parent = nullptr);

    QPushButton* liveViewButton() const { return m_liveView; }
    QPushButton* takePhotoButton() const { return m_takePhoto; }
    QLabel* countLabel() const { return m_count; }

private:
    void update();

    CanonCameraManager& m_camera;
    QPushButton* m_liveView;
    QPushButton* m_takePhoto;
    QLabel* m_count;
    QLabel* m_last;
    QLabel* m_preview;
};
