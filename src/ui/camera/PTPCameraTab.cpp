#include "ui/camera/PTPCameraTab.h"

#include "ptp/PTPCameraManaging.h"
#include "ui/camera/ConnectionPromptView.h"

#include <QStackedLayout>

PTPCameraTab::PTPCameraTab(PTPCameraManaging& camera, MacRootView::SectionFactory sections, QWidget* parent)
    : QWidget(parent)
    , m_camera(camera)
    , m_sections(std::move(sections))
    , m_stack(new QStackedLayout(this))
    , m_prompt(new ConnectionPromptView(camera, this))
{
    m_stack->addWidget(m_prompt);
    connect(&m_camera, &PTPCameraManaging::connectionChanged, this, &PTPCameraTab::update);
    update();
}

bool PTPCameraTab::showsRootView() const
{
    return m_root && m_stack->currentWidget() == m_root;
}

void PTPCameraTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_camera.startAutoMonitor();
}

void PTPCameraTab::update()
{
    const bool connected = m_camera.connectionState().kind() == PTPConnectionState::Kind::connected;
    if (connected && !m_root) {
        // A new split view for every connection, so it opens on Capture.
        m_root = new MacRootView(m_camera, m_sections, this);
        m_stack->addWidget(m_root);
        m_stack->setCurrentWidget(m_root);
    } else if (!connected && m_root) {
        m_stack->setCurrentWidget(m_prompt);
        m_stack->removeWidget(m_root);
        m_root->deleteLater();
        m_root = nullptr;
    }
}
