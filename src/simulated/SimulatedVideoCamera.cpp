/*
 * Paints numbered test pictures and delivers them through the event loop, as video frames from a
 * repeating timer and as photos from a short one-shot timer. Both kinds come from renderFrame(),
 * so a code or grain set with showCode() appears in photos as well as in the video. The frame
 * counter runs on across stop() and start().
 */
#include "simulated/SimulatedVideoCamera.h"

#include "videocamera/PhotoDimensions.h"
#include "videocamera/zxing/QRCodes.h"

#include <QPainter>
#include <QRandomGenerator>

SimulatedVideoCamera::SimulatedVideoCamera(QObject* parent)
    : VideoCamera(parent)
    // A typical 720p webcam: 1280 x 720 video, photos up to 1920 x 1080.
    , m_formats{{QSize(640, 480), {QSize(640, 480)}}, {QSize(1280, 720), {QSize(1280, 720), QSize(1920, 1080)}}}
    , m_active(1)
{
    m_frameTimer.setInterval(33);
    connect(&m_frameTimer, &QTimer::timeout, this, &SimulatedVideoCamera::emitFrame);
}

void SimulatedVideoCamera::start()
{
    if (m_running || m_startPending)
        return;
    // Only starts that get past the check above are counted, while stop() counts each call.
    ++m_starts;
    m_startPending = true;
    // A stop() before this runs clears m_startPending and so cancels the start. After start, stop,
    // start in one go, the first queued call completes the start and the second finds the flag
    // cleared.
    QTimer::singleShot(0, this, [this] {
        if (!m_startPending)
            return;
        m_startPending = false;
        m_running = true;
        m_frameTimer.start();
        emit runningChanged(true);
        emitFrame();
    });
}

void SimulatedVideoCamera::stop()
{
    ++m_stops;
    m_startPending = false;
    m_frameTimer.stop();
    if (m_running) {
        m_running = false;
        emit runningChanged(false);
    }
}

void SimulatedVideoCamera::setFormats(const QList<VideoCameraFormat>& formats, int active)
{
    // Takes effect with the next frame or photo; a running camera is not restarted and no signal
    // is sent.
    m_formats = formats;
    m_active = active;
}

void SimulatedVideoCamera::showCode(const QImage& code, double angle, double noise)
{
    m_code = code;
    m_angle = angle;
    m_noise = noise;
}

void SimulatedVideoCamera::showQRCode(const QString& text, int moduleSize)
{
    showCode(QRCodes::draw(text, moduleSize));
}

void SimulatedVideoCamera::clearCode()
{
    // Removes the picture only; the grain level stays until the next showCode().
    m_code = {};
}

QImage SimulatedVideoCamera::renderFrame(QSize size, int number) const
{
    QImage out(size, QImage::Format_RGB32);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor(70, 110, 160));
    sky.setColorAt(1, QColor(200, 170, 120));
    p.fillRect(out.rect(), sky);
    // Colour bars and a ball that moves, so successive frames differ.
    const QColor bars[] = {Qt::white, Qt::yellow, Qt::cyan, Qt::green, Qt::magenta, Qt::red, Qt::blue};
    const double barWidth = size.width() / 7.0;
    for (int i = 0; i < 7; ++i)
        p.fillRect(QRectF(i * barWidth, size.height() * 0.85, barWidth, size.height() * 0.15), bars[i]);
    // The ball moves 7/200 of the width per frame and wraps: frame 29 gives 203 % 200 = 3, which
    // is x = 19.2 at 1280 wide.
    const double x = (number * 7 % 200) / 200.0 * size.width();
    p.setBrush(QColor(240, 90, 40));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(x, size.height() * 0.2), size.height() * 0.06, size.height() * 0.06);
    p.setPen(Qt::white);
    QFont font = p.font();
    font.setPixelSize(std::max(10, size.height() / 24));
    p.setFont(font);
    p.drawText(QRectF(0, 0, size.width() - 10, size.height() * 0.1), Qt::AlignRight | Qt::AlignVCenter,
        QStringLiteral("SIM %1").arg(number));
    if (!m_code.isNull()) {
        // The code at a fixed share of the frame height, whatever the frame size.
        const double scale = size.height() * 0.6 / m_code.height();
        // With the origin at the frame's centre, the code turns about its own middle. In a
        // 720-high frame it is drawn 432 high, so a 216-pixel code is scaled by 2.
        p.save();
        p.translate(size.width() / 2.0, size.height() / 2.0);
        p.rotate(m_angle);
        p.scale(scale, scale);
        // Smoothing would blur the edges between the code's modules.
        p.setRenderHint(QPainter::SmoothPixmapTransform, false);
        p.drawImage(QPointF(-m_code.width() / 2.0, -m_code.height() / 2.0), m_code);
        p.restore();
    }
    // Painting must be finished before the pixels are changed directly.
    p.end();
    if (m_noise > 0) {
        // Seeding from the frame number makes the grain repeatable for a given frame and size.
        QRandomGenerator random(quint32(number) + 1);
        const int amplitude = int(m_noise * 255);
        for (int y = 0; y < out.height(); ++y) {
            auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
            for (int i = 0; i < out.width(); ++i) {
                // One offset serves all three channels, so the grain changes brightness. Noise 0.1
                // gives amplitude 25: a draw of 0 to 50, shifted to -25 to 25.
                const int d = int(random.bounded(2 * amplitude + 1)) - amplitude;
                row[i] = qRgb(std::clamp(qRed(row[i]) + d, 0, 255), std::clamp(qGreen(row[i]) + d, 0, 255),
                    std::clamp(qBlue(row[i]) + d, 0, 255));
            }
        }
    }
    return out;
}

void SimulatedVideoCamera::emitFrame()
{
    const QSize size = m_active >= 0 && m_active < m_formats.size() ? m_formats[m_active].videoSize : QSize(640, 480);
    emit frameArrived(renderFrame(size, m_frameNumber++));
}

void SimulatedVideoCamera::takePhoto(QSize size)
{
    ++m_photoRequests;
    m_requested << size;
    // Only the sizes the active format claims; anything else gives its largest.
    const QList<QSize> sizes = activeStillSizes();
    QSize shot = PhotoDimensions::largest(sizes).value_or(QSize(640, 480));
    if (sizes.contains(size))
        shot = size;
    // Taken now, so the photo shows the scene of the moment it was asked for even if frames pass
    // before it is rendered.
    const int number = m_frameNumber;
    // A camera stopped within these 10 ms delivers no photo, though the request stays counted.
    QTimer::singleShot(10, this, [this, shot, number] {
        if (m_running)
            emit photoTaken(renderFrame(shot, number));
    });
}
