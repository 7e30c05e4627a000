/*
 * Stacks translucent rounded rectangles, each a point smaller than the last, so their overlap is
 * densest beside the card and thins outwards.
 */
#include "ui/common/SoftShadow.h"

#include <QPainter>
#include <QPainterPath>

namespace ui {

void paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, int reach, const QColor& color)
{
    if (color.alpha() == 0 || reach <= 0)
        return;
    QColor ring = color;
    // With alpha 0.5 and reach 4 each layer gets 0.1, and all four overlapping reach about 0.34.
    ring.setAlphaF(color.alphaF() / static_cast<float>(reach + 1));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ring);
    for (int i = reach; i >= 1; --i) {
        QPainterPath path;
        path.addRoundedRect(rect.adjusted(-i, -i, i, i), radius + i, radius + i);
        painter.drawPath(path);
    }
    painter.restore();
}

} // namespace ui
