#pragma once

#include "ui/camera/MacRootView.h"

#include <QWidget>

class ConnectionPromptView;
class PTPCameraManaging;
class QStackedLayout;

/// The camera window's content: the camera views while a camera is
/// connected, the connection prompt otherwise. Starts the device monitor
/// whenever it is shown.
class PTPCameraTab final : public QWidget {
    Q_OBJECT
public:
    explicit PTPCameraTab(
        PTPCameraManaging& camera, MacRootView::SectionFactory sections = {}, QWidget* parent = nullptr);

    /// The split view, while connected; null otherwise.
    MacRootView* rootView() const { return m_root; }
    ConnectionPromptView* promptView() const { return m_prompt; }
    bool showsRootView() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void update();

    PTPCameraManaging& m_camera;
    MacRootView::SectionFactory m_sections;
    QStackedLayout* m_stack;
    ConnectionPromptView* m_prompt;
    MacRootView* m_root = nullptr;
};
