#pragma once

#include "ui/camera/MacRootView.h"

#include <QWidget>

class ConnectionPromptView;
class PTPCameraManaging;
class QStackedLayout;

/// The camera window's content: the camera views while a camera is
/// connected, the connection prompt otherwise. Starts the device monitor
/// whenever it is shown. With a second manager (the Nikon one) it shows
/// whichever `ActivePTPCamera::resolve` picks.
class PTPCameraTab final : public QWidget {
    Q_OBJECT
public:
    explicit PTPCameraTab(
        PTPCameraManaging& camera, MacRootView::SectionFactory sections = {}, QWidget* parent = nullptr);

    bool showsRootView() const;

    /// A second manager whose camera is shown while its body is the one connected.
    void addCamera(PTPCameraManaging& other);
    /// The manager the tab shows now.
    PTPCameraManaging& activeCamera() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();

    PTPCameraManaging& m_camera;
    PTPCameraManaging* m_other = nullptr;
    /// The manager the split view was made for.
    PTPCameraManaging* m_rootCamera = nullptr;
    MacRootView::SectionFactory m_sections;
    QStackedLayout* m_stack;
    ConnectionPromptView* m_prompt;
    MacRootView* m_root = nullptr;
};
