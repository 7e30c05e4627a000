/*
 * Draws a see-through image that dims everything but a centred square hole with rounded corners,
 * and marks the four corners of the square.
 */
#include "ui/videocamera/ScannerOverlay.h"

#include "presentation/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

namespace ScannerOverlay {

QImage image(QSize size, bool portrait)
{
    // The preview skips a null image, so a page without area simply gets no overlay.
    if (size.isEmpty())
        return {};
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    // The window is wider in the portrait artwork's share of the width.
    const double side = std::min(size.width(), size.height()) * (portrait ? 0.7 : 0.6);
    // At 640 by 480, not portrait, the side is 480 * 0.6 = 288 and the window starts at (176, 96).
    const QRectF window((size.width() - side) / 2, (size.height() - side) / 2, side, side);
    QPainterPath dim;
    dim.addRect(QRectF(QPointF(0, 0), QSizeF(size)));
    QPainterPath hole;
    hole.addRoundedRect(window, 16, 16);
    p.fillPath(dim.subtracted(hole), ContentColors::scrim(0.43));
    p.setPen(QPen(ContentColors::mark(), 5, Qt::SolidLine, Qt::RoundCap));
    const double arm = side * 0.15;
    for (const QPointF corner : {window.topLeft(), window.topRight(), window.bottomLeft(), window.bottomRight()}) {
        // The arms run inwards along the edges: plus from the left and top, minus from the right
        // and bottom.
        const double dx = corner.x() < window.center().x() ? arm : -arm;
        const double dy = corner.y() < window.center().y() ? arm : -arm;
        p.drawLine(corner, corner + QPointF(dx, 0));
        p.drawLine(corner, corner + QPointF(0, dy));
    }
    return out;
}

} // namespace ScannerOverlay
