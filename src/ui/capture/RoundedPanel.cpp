/*
 * Paints a tile from the palette each time it is drawn, so a theme change needs no extra handling.
 */
#include "ui/capture/RoundedPanel.h"

#include <QPainter>

namespace ui {

RoundedPanel::RoundedPanel(qreal radius, qreal fillOpacity, bool border, QWidget* parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_fillOpacity(fillOpacity)
    , m_border(border)
{
}

void RoundedPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(m_fillOpacity);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.18);
    painter.setPen(m_border ? QPen(line, 1) : Qt::NoPen);
    painter.setBrush(fill);
    // Drawn half a pixel in, so the border of width 1 falls on whole pixels and is not cut off at
    // the edge.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
}

} // namespace ui
