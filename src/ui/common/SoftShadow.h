#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace ui {

/// A soft shadow under a rounded rectangle, as rings that fade outwards over
/// `reach` points; `color`'s alpha is the darkest it gets. Cheap enough to
/// paint on the GUI thread for every card.
void paintSoftShadow(QPainter& painter, const QRectF& rect, double radius, int reach, const QColor& color);

} // namespace ui
