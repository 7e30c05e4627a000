/*
 * Swaps a connection prompt for a camera view that is built anew on each connection. Connection
 * changes of either manager, and the arrival of the second manager, run update(), which asks
 * ActivePTPCamera::resolve for the current manager and compares it with the one the view was made
 * for. Monitoring starts from showEvent, or from addCamera if the tab is already on screen.
 */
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
    m_prompt->setObjectName(QStringLiteral("promptView"));
    m_stack->addWidget(m_prompt);
    connect(&m_camera, &PTPCameraManaging::connectionChanged, this, &PTPCameraTab::update);
    update();
}

bool PTPCameraTab::showsRootView() const
{
    return m_root && m_stack->currentWidget() == m_root;
}

void PTPCameraTab::addCamera(PTPCameraManaging& other)
{
    m_other = &other;
    m_prompt->addCamera(other);
    connect(m_other, &PTPCameraManaging::connectionChanged, this, &PTPCameraTab::update);
    // A manager added while the tab is visible has missed showEvent, so its monitor starts here;
    // otherwise the next showing starts it.
    if (isVisible())
        m_other->startAutoMonitor();
    update();
}

PTPCameraManaging& PTPCameraTab::activeCamera() const
{
    return ActivePTPCamera::resolve(m_camera, m_other);
}

void PTPCameraTab::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_camera.startAutoMonitor();
    if (m_other)
        m_other->startAutoMonitor();
}

void PTPCameraTab::update()
{
    PTPCameraManaging& camera = activeCamera();
    const bool connected = camera.connectionState().kind() == PTPConnectionState::Kind::connected;
    // Unplugged, or another maker's body took over, which gets views of its own.
    if (m_root && (!connected || m_rootCamera != &camera)) {
        m_stack->setCurrentWidget(m_prompt);
        m_stack->removeWidget(m_root);
        m_root->deleteLater();
        // Cleared at once, although the deletion waits for the event loop: when one connected body
        // replaces another, the block below builds the new view in this same call.
        m_root = nullptr;
    }
    if (connected && !m_root) {
        // A new split view for every connection, so it opens on Capture.
        m_rootCamera = &camera;
        // Unplugged later, the prompt asks for the body the operator just used.
        if (m_other && !camera.cameraManufacturer().isEmpty())
            m_prompt->setMaker(camera.cameraManufacturer());
        if (m_other)
            m_prompt->followStatusOf(camera);
        m_root = new MacRootView(camera, m_sections, this);
        m_root->setObjectName(QStringLiteral("rootView"));
        m_stack->addWidget(m_root);
        m_stack->setCurrentWidget(m_root);
    }
}
