#include "videocamera/QtVideoCamera.h"

#include "foundation/Log.h"

#include <QCamera>
#include <QImageCapture>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>

#include <utility>

using namespace std::chrono_literals;

namespace {

// A webcam sends several frames a second while it runs, a dim one too: this long without one,
// its stream hangs.
constexpr auto kStreamHangs = 5s;

} // namespace

QtVideoCamera::QtVideoCamera(QObject* parent)
    : QtVideoCamera(QMediaDevices::defaultVideoInput(), parent)
{
}

QtVideoCamera::QtVideoCamera(const QCameraDevice& device, QObject* parent)
    : VideoCamera(parent)
    , m_device(device)
{
    if (m_device.isNull())
        return;
    m_camera = std::make_unique<QCamera>(m_device);
    m_session = std::make_unique<QMediaCaptureSession>();
    m_capture = std::make_unique<QImageCapture>();
    m_sink = std::make_unique<QVideoSink>();
    m_session->setCamera(m_camera.get());
    m_session->setImageCapture(m_capture.get());
    m_session->setVideoSink(m_sink.get());
    // Qt's GStreamer renderer hands a frame over in a wait on this thread that it gives up after
    // 300 ms, and a frame given up on while it is being taken ends the stream with an error: the
    // camera would stay dark for good after one slow moment here. The frame is only kept during the
    // handover; it is converted and sent on after it, the newest one when several came meanwhile.
    connect(m_sink.get(), &QVideoSink::videoFrameChanged, this, [this](const QVideoFrame& frame) {
        if (!frame.isValid())
            return;
        m_hangs.start();
        const bool posted = m_pendingFrame.isValid();
        m_pendingFrame = frame;
        if (!posted)
            QMetaObject::invokeMethod(this, &QtVideoCamera::deliverFrame, Qt::QueuedConnection);
    });
    connect(m_capture.get(), &QImageCapture::imageCaptured, this,
        [this](int, const QImage& image) { emit photoTaken(image); });
    connect(m_camera.get(), &QCamera::activeChanged, this, &VideoCamera::runningChanged);
    // Qt 6.4's GStreamer backend links the sink into a pipeline that runs, and now and then leaves
    // it waiting after its first frame for good: the picture would stay still. Started again, the
    // stream is linked anew.
    m_hangs.setSingleShot(true);
    m_hangs.setInterval(kStreamHangs);
    connect(&m_hangs, &QTimer::timeout, this, [this] {
        if (!m_camera->isActive())
            return;
        Log::shared().info(QStringLiteral("camera"),
            QStringLiteral("the camera \"%1\" sent no frame for %2 s: its stream is started again")
                .arg(m_device.description())
                .arg(std::chrono::duration_cast<std::chrono::seconds>(kStreamHangs).count()));
        // The sink goes out of the session first: one left waiting holds the stream, and taking
        // the camera out while it waits would wait for it for good.
        m_session->setVideoSink(nullptr);
        stop();
        m_session->setVideoSink(m_sink.get());
        start();
    });
}

QtVideoCamera::~QtVideoCamera()
{
    if (m_camera)
        m_camera->stop();
}

QString QtVideoCamera::name() const
{
    return m_device.description();
}

bool QtVideoCamera::isAvailable() const
{
    return !m_device.isNull();
}

QList<VideoCameraFormat> QtVideoCamera::formats() const
{
    QList<VideoCameraFormat> out;
    const QList<QSize> photos = m_device.photoResolutions();
    for (const QCameraFormat& format : m_device.videoFormats())
        out << VideoCameraFormat{format.resolution(), photos};
    return out;
}

int QtVideoCamera::activeFormat() const
{
    if (!m_camera)
        return -1;
    const QList<QCameraFormat> all = m_device.videoFormats();
    const QCameraFormat active = m_camera->cameraFormat();
    for (int i = 0; i < all.size(); ++i) {
        if (all[i] == active)
            return i;
    }
    // No format chosen: the backend's pick is the largest.
    int best = all.isEmpty() ? -1 : 0;
    for (int i = 1; i < all.size(); ++i) {
        const QSize a = all[i].resolution();
        const QSize b = all[best].resolution();
        if (qint64(a.width()) * a.height() > qint64(b.width()) * b.height())
            best = i;
    }
    return best;
}

void QtVideoCamera::start()
{
    if (!m_camera || m_camera->isActive())
        return;
    m_session->setCamera(m_camera.get());
    m_camera->start();
    m_hangs.start();
}

void QtVideoCamera::stop()
{
    if (!m_camera)
        return;
    m_hangs.stop();
    m_pendingFrame = {};
    m_camera->stop();
    // Qt 6.4's GStreamer backend only marks a stopped camera inactive and keeps its pipeline
    // running: the webcam stays on and every frame is still converted. Out of the session it stops.
    m_session->setCamera(nullptr);
}

void QtVideoCamera::deliverFrame()
{
    const QVideoFrame frame = std::exchange(m_pendingFrame, QVideoFrame());
    if (frame.isValid())
        emit frameArrived(frame.toImage());
}

bool QtVideoCamera::isRunning() const
{
    return m_camera && m_camera->isActive();
}

void QtVideoCamera::takePhoto(QSize size)
{
    if (!m_capture)
        return;
    if (size.isValid())
        m_capture->setResolution(size);
    m_capture->capture();
}
