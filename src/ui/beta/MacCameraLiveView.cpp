/*
 * Runs one camera for as long as the page lives and feeds its frames to the preview. The start is
 * deferred to the event loop, and the destructor stops the camera. m_camera is set only after a
 * successful start check, so null means there is nothing to stop.
 */
#include "ui/beta/MacCameraLiveView.h"

#include "foundation/StandardOutput.h"
#include "platform/CameraPermission.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/VideoCamera.h"
#include "videocamera/VideoCameraSource.h"

#include <QTimer>
#include <QVBoxLayout>

MacCameraLiveView::MacCameraLiveView(QString cameraName, QString deviceID, QWidget* parent)
    : QWidget(parent)
    , m_cameraName(std::move(cameraName))
    , m_deviceID(std::move(deviceID))
    , m_preview(new VideoPreview(this))
{
    m_preview->setObjectName(QStringLiteral("preview"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_preview);
    // Tied to this page: a page gone before the start never starts a camera.
    QTimer::singleShot(0, this, &MacCameraLiveView::startSession);
}

MacCameraLiveView::~MacCameraLiveView()
{
    stopSession();
}

void MacCameraLiveView::startSession()
{
    // The fallback device skips the permission request.
    const bool simulated = m_deviceID == QLatin1String(VideoCameraSource::kFallbackId);
    if (!simulated && CameraPermission::request() != CameraPermission::Result::granted) {
        StandardOutput::printLine(QStringLiteral("[SimpleCam] Camera permission not granted — preview suppressed"));
        // Each way out of this method emits the signal, so a listener waiting for the start is not
        // left hanging.
        emit sessionStarted();
        return;
    }
    m_camera = VideoCameraSource::create(m_deviceID);
    if (!m_camera || !m_camera->isAvailable()) {
        // Dropped so that stopSession() finds no camera to stop.
        m_camera.reset();
        StandardOutput::printLine(QStringLiteral("[SimpleCam] Device not found: ") + m_deviceID);
        emit sessionStarted();
        return;
    }
    m_preview->setVideoAspect(m_camera->videoAspect());
    // Connected before start(), so that the first frame is not missed.
    connect(m_camera.get(), &VideoCamera::frameArrived, m_preview, &VideoPreview::setFrame);
    QSize size;
    const auto formats = m_camera->formats();
    // The active index is checked against both ends before it is used on the list.
    if (m_camera->activeFormat() >= 0 && m_camera->activeFormat() < formats.size())
        size = formats[m_camera->activeFormat()].videoSize;
    StandardOutput::printLine(
        QStringLiteral("[SimpleCam] Started: %1 — %2x%3").arg(m_cameraName).arg(size.width()).arg(size.height()));
    m_camera->start();
    emit sessionStarted();
}

void MacCameraLiveView::stopSession()
{
    if (!m_camera)
        return;
    // Read before stop() changes it; only a camera that was running gets the log line.
    const bool wasRunning = m_camera->isRunning();
    // Also while the start is still on its way: it must not end in a running camera.
    m_camera->stop();
    if (wasRunning)
        StandardOutput::printLine(QStringLiteral("[SimpleCam] Stopped"));
}
