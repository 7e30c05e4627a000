#pragma once

#include <QImage>
#include <QWidget>

/// A video camera's live picture and an overlay, painted in one pass: the
/// frame letterboxed (or cropped to fill) on black, the overlay fitted into
/// the very rectangle the frame occupies, so the two never drift apart.
class VideoPreview final : public QWidget {
    Q_OBJECT
public:
    enum class Fit { letterbox, fill };

    explicit VideoPreview(QWidget* parent = nullptr);

    void setFit(Fit fit);
    /// Width over height of the frames to come, used until the first frame.
    void setVideoAspect(double aspect);
    void setFrame(const QImage& frame);
    void setOverlay(const QImage& overlay);
    void setOverlayVisible(bool visible);

    /// Where the frame is painted, in widget coordinates.
    QRectF videoRect() const;
    /// Where the overlay is painted: its own aspect inside videoRect (letterbox),
    /// the whole widget (fill).
    QRectF overlayRect() const;

    /// Paints into `painter` over `bounds` (the widget paints itself with it).
    void paintInto(QPainter& painter, const QRectF& bounds) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double aspect() const;

    Fit m_fit = Fit::letterbox;
    double m_videoAspect = 0;
    QImage m_frame;
    QImage m_overlay;
    bool m_overlayVisible = true;
};
