#pragma once

#include <QWidget>

class ConnectionStatusView;
class PTPCameraManaging;
class QLabel;
class QPushButton;

/// What the camera window shows while no camera is connected: how to connect
/// one, a search button and the status line.
class ConnectionPromptView final : public QWidget {
    Q_OBJECT
public:
    explicit ConnectionPromptView(PTPCameraManaging& camera, QWidget* parent = nullptr);

    /// A second maker's manager: the search looks for its bodies too, and the
    /// title names no maker until `setMaker` does.
    void addCamera(PTPCameraManaging& other);
    /// The maker the title names ("Nikon"): the one of the body shown last.
    void setMaker(const QString& maker);
    /// The status line follows `camera`, the manager of the body shown last, so that its
    /// going is said for it ("The camera was disconnected"), whichever maker it is.
    void followStatusOf(PTPCameraManaging& camera);
    QString title() const;

private:
    QLabel* m_title;
    QPushButton* m_search;
    PTPCameraManaging* m_statusCamera;
    ConnectionStatusView* m_status;
};
