#pragma once

#include <QWidget>

class ConnectionStatusView;
class PTPCameraManaging;
class QPushButton;

/// What the camera window shows while no camera is connected: how to connect
/// one, a search button and the status line.
class ConnectionPromptView final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionPromptView(PTPCameraManaging& camera, QWidget* parent = nullptr);

private:
    QPushButton* m_search;
    ConnectionStatusView* m_status;
};
