#pragma once

#include "compositing/SubjectAdjustment.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

/// The subject editor's placement, without a window: what pinch, drag, wheel,
/// the zoom buttons and reset do to the subject's scale and offset, and where
/// the editor draws the background and the subject for a canvas size.
///
/// The offset is kept as fractions of the working area (the background fitted
/// into the canvas), so resizing the editor never moves the subject on the
/// template; points are only worked out for drawing and dragging.
class SubjectEditorModel {
public:
    static constexpr double kMinZoom = 0.3;
    static constexpr double kMaxZoom = 8.0;
    /// One press (or one repeat) of a zoom button.
    static constexpr double kButtonStep = 1.05;
    /// One wheel event.
    static constexpr double kWheelStep = 1.06;
    /// Vertical wheel deltas up to this size (in either direction) do not zoom.
    static constexpr double kWheelDeadZone = 0.01;

    /// Starts from a saved placement, its scale taken as it is; zooming ends
    /// at `maxZoom` (the job preview allows up to what the compositor draws).
    explicit SubjectEditorModel(
        const SubjectAdjustment& initial = SubjectAdjustment::identity, double maxZoom = kMaxZoom);

    double scale() const { return m_scale; }
    /// The placement the editor hands back.
    SubjectAdjustment adjustment() const { return {m_scale, m_offset.x(), m_offset.y()}; }
    /// Exactly scale 1 and no offset.
    bool isAtIdentity() const;
    bool canZoomIn() const { return m_scale < m_maxZoom - 0.001; }
    bool canZoomOut() const { return m_scale > kMinZoom + 0.001; }

    /// One committed zoom stage about the subject's centre, ending inside the limits.
    void zoomBy(double factor);
    /// A wheel event: zooms one stage in (positive) or out (negative) and
    /// says it was used; a delta within the dead zone is left to others.
    bool wheel(double deltaY);
    /// A running pinch: the scale at its start times `magnification`, inside the limits.
    void pinch(double magnification);
    void endPinch() { m_lastScale = m_scale; }
    /// A running drag: the offset at its start plus `translation` (points)
    /// over a working area of `fitted` points. Nothing happens without a working area.
    void drag(QPointF translation, QSizeF fitted);
    void endDrag() { m_lastOffset = m_offset; }
    /// Back to the neutral placement (not the one the editor started from).
    void reset();
    /// Takes `adjustment` as the placement now, as when starting from it.
    void setAdjustment(const SubjectAdjustment& adjustment);

    /// The background's width over its height; 1 when it has no height.
    static double aspect(QSizeF backgroundPixels);
    /// The largest size of `aspect` inside `container`, which it returns
    /// unchanged when it is empty.
    static QSizeF fitSize(QSizeF container, double aspect);
    /// The working area: the fitted background centred in the canvas.
    static QRectF workingArea(QSizeF container, QSizeF backgroundPixels);
    /// Where the subject is drawn in the canvas, by the compositor's own placement rule.
    QRectF subjectRect(QSizeF container, QSizeF backgroundPixels, QSizeF subjectPixels) const;

private:
    double clampZoom(double scale) const;

    double m_maxZoom;
    double m_scale;
    double m_lastScale;
    QPointF m_offset; ///< fractions of the working area's width and height
    QPointF m_lastOffset;
};
