#pragma once

#include <QWidget>

class PTPCameraManaging;
class QLabel;
class QProgressBar;

/// One line of camera status: an icon or a small busy indicator, the state
/// text and, when known, the camera's name.
class ConnectionStatusView final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionStatusView(PTPCameraManaging& camera, QWidget* parent = nullptr);

    QString statusText() const;
    QString cameraNameText() const;
    bool isBusyIndicatorShown() const;

private:
    void update();

    PTPCameraManaging& m_camera;
    QLabel* m_icon;
    QProgressBar* m_busy;
    QLabel* m_status;
    QLabel* m_name;
};
