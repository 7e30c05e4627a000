#pragma once

#include <QWidget>

class PTPCameraManaging;
class QLabel;
class QProgressBar;
class QPushButton;

/// One line of camera status: an icon or a small busy indicator, the state
/// text and, when known, the camera's name; below them, while photos wait on
/// the camera because they could not be taken, how many and why, with a retry;
/// and the photos the camera no longer held when it came back, until "OK".
class ConnectionStatusView final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionStatusView(PTPCameraManaging& camera, QWidget* parent = nullptr);

    QString statusText() const;
    QString cameraNameText() const;
    bool isBusyIndicatorShown() const;
    /// The failure line, or empty while it is hidden.
    QString failureText() const;
    /// The photos that were never downloaded, or empty while none are said.
    QString lostText() const;

private:
    void update();
    void updateFailures();

    PTPCameraManaging& m_camera;
    QLabel* m_icon;
    QProgressBar* m_busy;
    QLabel* m_status;
    QLabel* m_name;
    QLabel* m_failure;
    QPushButton* m_retry;
    QLabel* m_lost;
    QPushButton* m_lostSeen;
};
