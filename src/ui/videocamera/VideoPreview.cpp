/*
 * Paints the latest camera frame and an overlay over a plain background. The setters only store a
 * value and schedule a repaint; at paint time the rectangles are worked out afresh from the
 * widget's size, the fit and the aspect, so nothing needs recalculating on resize. When several
 * frames arrive before a repaint, only the last one is drawn.
 */
#include "ui/videocamera/VideoPreview.h"

#include "presentation/ThemeColors.h"
#include "videocamera/PreviewGeometry.h"

#include <QPainter>

VideoPreview::VideoPreview(QWidget* parent)
    : QWidget(parent)
{
    // Promises Qt that every pixel gets painted; the fill in paintInto() keeps that promise.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAutoFillBackground(false);
}

void VideoPreview::setFit(Fit fit)
{
    m_fit = fit;
    update();
}

void VideoPreview::setVideoAspect(double aspect)
{
    m_videoAspect = aspect;
    update();
}

void VideoPreview::setFrame(const QImage& frame)
{
    m_frame = frame;
    update();
}

void VideoPreview::setOverlay(const QImage& overlay)
{
    m_overlay = overlay;
    update();
}

void VideoPreview::setOverlayVisible(bool visible)
{
    m_overlayVisible = visible;
    update();
}

double VideoPreview::aspect() const
{
    if (!m_frame.isNull() && m_frame.height() > 0)
        return double(m_frame.width()) / m_frame.height();
    return m_videoAspect;
}

QRectF VideoPreview::videoRect() const
{
    const QRectF bounds(rect());
    const double a = aspect();
    if (m_fit == Fit::letterbox || a <= 0)
        return PreviewGeometry::videoContentRect(bounds, a);
    // Fill: the picture covers the bounds and is cropped.
    const double la = bounds.width() / std::max(1.0, bounds.height());
    // A 16:9 frame in 640 by 480: la is 1.33 and a is 1.78, so w is 853.3 and x is -106.7. In 800
    // by 400, la is 2, so h is 450 and y is -25.
    if (la < a) {
        const double w = bounds.height() * a;
        return {(bounds.width() - w) / 2, 0, w, bounds.height()};
    }
    const double h = bounds.width() / a;
    return {0, (bounds.height() - h) / 2, bounds.width(), h};
}

QRectF VideoPreview::overlayRect() const
{
    if (m_fit == Fit::fill)
        return QRectF(rect());
    return PreviewGeometry::overlayFitRect(videoRect(), m_overlay.size());
}

void VideoPreview::paintInto(QPainter& painter, const QRectF& bounds) const
{
    painter.fillRect(bounds, ContentColors::scrim());
    // A filling picture reaches past the bounds, so it is cut here.
    painter.setClipRect(bounds);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    if (!m_frame.isNull())
        painter.drawImage(videoRect(), m_frame);
    if (m_overlayVisible && !m_overlay.isNull())
        painter.drawImage(overlayRect(), m_overlay);
}

void VideoPreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    paintInto(painter, QRectF(rect()));
}
