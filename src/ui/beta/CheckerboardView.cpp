/*
 * Paints a checkerboard with an optional image over it, fitted and centred in the widget; without
 * an image the board fills the whole widget.
 */
#include "ui/beta/CheckerboardView.h"

#include "presentation/ThemeColors.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace {

constexpr double kTile = 10;

} // namespace

CheckerboardView::CheckerboardView(QWidget* parent)
    : QWidget(parent)
{
    setMinimumHeight(120);
    setMaximumHeight(200);
}

void CheckerboardView::setImage(const QImage& image)
{
    m_image = image;
    update();
}

QSize CheckerboardView::tileCount(QSizeF size)
{
    if (size.width() <= 0 || size.height() <= 0)
        return {0, 0};
    // Rounds up so that a part tile still covers the edge: 95 by 41 gives 10 by 5 tiles.
    return {int(std::ceil(size.width() / kTile)), int(std::ceil(size.height() / kTile))};
}

void CheckerboardView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QRectF target = rect();
    if (!m_image.isNull()) {
        // An image of 400 by 200 in a widget of 200 by 200 becomes 200 by 100, placed at (0, 50).
        const QSizeF fitted = QSizeF(m_image.size()).scaled(size(), Qt::KeepAspectRatio);
        target = QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }
    QPainterPath clip;
    clip.addRoundedRect(target, 8, 8);
    // Rounds the corners and also cuts off the tiles that reach past the target.
    painter.setClipPath(clip);
    painter.translate(target.topLeft());
    const QSize tiles = tileCount(target.size());
    for (int row = 0; row < tiles.height(); ++row) {
        for (int column = 0; column < tiles.width(); ++column)
            painter.fillRect(QRectF(column * kTile, row * kTile, kTile, kTile),
                (row + column) % 2 ? ContentColors::checkerDark() : ContentColors::checkerLight());
    }
    // The target is in widget coordinates, so the shift made for the tiles must go first or the
    // image would be moved twice.
    painter.resetTransform();
    if (!m_image.isNull())
        painter.drawImage(target, m_image);
}
