/*
 * Turns pinch, drag, wheel and button input into one scale and one offset, and works out where
 * background and subject are drawn. Pinch and drag report totals since the gesture began, so each
 * is applied to a stored baseline that moves only when the gesture ends or a zoom stage or a new
 * placement is committed. Drawing goes from the canvas to the fitted working area and then to the
 * subject's rectangle inside it.
 */
#include "compositing/SubjectEditorModel.h"

#include "compositing/TemplateCompositor.h"

#include <algorithm>
#include <cmath>

double SubjectEditorModel::clampZoom(double scale) const
{
    // NaN passes through both comparisons unchanged, so callers must keep it out.
    return std::min(std::max(scale, kMinZoom), m_maxZoom);
}

SubjectEditorModel::SubjectEditorModel(const SubjectAdjustment& initial, double maxZoom)
    : m_maxZoom(maxZoom)
    , m_scale(initial.scale)
    , m_lastScale(initial.scale)
    , m_offset(initial.offsetX, initial.offsetY)
    , m_lastOffset(m_offset)
{
}

bool SubjectEditorModel::isAtIdentity() const
{
    return m_scale == 1.0 && m_offset.x() == 0.0 && m_offset.y() == 0.0;
}

void SubjectEditorModel::zoomBy(double factor)
{
    m_scale = clampZoom(m_scale * factor);
    m_lastScale = m_scale;
}

bool SubjectEditorModel::wheel(double deltaY)
{
    // Negated so that a NaN delta is refused as well.
    if (!(std::abs(deltaY) > kWheelDeadZone))
        return false;
    zoomBy(deltaY > 0 ? kWheelStep : 1.0 / kWheelStep);
    return true;
}

void SubjectEditorModel::pinch(double magnification)
{
    // From a baseline of 2, magnifications 1.5 and then 2 give 3 and then 4, not 6.
    if (std::isfinite(magnification))
        m_scale = clampZoom(m_lastScale * magnification);
}

void SubjectEditorModel::drag(QPointF translation, QSizeF fitted)
{
    if (!(fitted.width() > 0 && fitted.height() > 0))
        return;
    // 50 points across a 500-point width add 0.1.
    m_offset = m_lastOffset + QPointF(translation.x() / fitted.width(), translation.y() / fitted.height());
}

void SubjectEditorModel::reset()
{
    setAdjustment(SubjectAdjustment::identity);
}

void SubjectEditorModel::setAdjustment(const SubjectAdjustment& adjustment)
{
    // The baselines move too, or the next pinch or drag would start from the old placement.
    m_scale = m_lastScale = adjustment.scale;
    m_offset = m_lastOffset = QPointF(adjustment.offsetX, adjustment.offsetY);
}

double SubjectEditorModel::aspect(QSizeF backgroundPixels)
{
    return backgroundPixels.height() > 0 ? backgroundPixels.width() / backgroundPixels.height() : 1.0;
}

QSizeF SubjectEditorModel::fitSize(QSizeF container, double aspect)
{
    const double w = container.width();
    const double h = container.height();
    if (!(w > 0 && h > 0))
        return container;
    // At aspect 2, a 400 by 300 container gives 400 by 200, which workingArea then places 50 down.
    if (w / h < aspect)
        return {w, w / aspect};
    return {h * aspect, h};
}

QRectF SubjectEditorModel::workingArea(QSizeF container, QSizeF backgroundPixels)
{
    const QSizeF fitted = fitSize(container, aspect(backgroundPixels));
    return {QPointF((container.width() - fitted.width()) / 2, (container.height() - fitted.height()) / 2), fitted};
}

QRectF SubjectEditorModel::subjectRect(QSizeF container, QSizeF backgroundPixels, QSizeF subjectPixels) const
{
    const QRectF area = workingArea(container, backgroundPixels);
    return TemplateCompositor::placement(subjectPixels, area.size(), adjustment()).translated(area.topLeft());
}
