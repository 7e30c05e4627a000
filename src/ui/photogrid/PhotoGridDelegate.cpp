/*
 * Draws one cell: a rounded tile with the thumbnail or a placeholder, then the owner's overlay,
 * then the caption below. Finished tiles are kept in `m_tiles` under a key made of all that shapes
 * them, so scrolling mostly copies pixmaps. `tileHeight` and `captionHeight` also give the grid
 * its row height; they must match what `paintCell` draws, or captions would run into the next row.
 */
#include "ui/photogrid/PhotoGridDelegate.h"

#include "presentation/ThemeColors.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

// The caption's lines, the last one elided when the text needs more.
QStringList captionLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    // A word wider than the cell is broken rather than left to run over the edge.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < PhotoGridDelegate::kCaptionLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // Setting the width is what decides how much text the line takes, so its length can be
        // read only afterwards.
        line.setLineWidth(width);
        if (n == PhotoGridDelegate::kCaptionLines - 1) {
            // The last line allowed takes all the remaining text, not just what fitted, so that
            // the elision can show there was more. `simplified` turns line breaks into spaces.
            const QString rest = text.mid(line.textStart());
            lines << QFontMetricsF(font).elidedText(rest.simplified(), Qt::ElideRight, width);
        } else {
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
    }
    layout.endLayout();
    return lines;
}

} // namespace

PhotoGridDelegate::PhotoGridDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
{
}

// A width of 150 at a ratio of 1.5 gives 100; a ratio of zero or less gives a square instead of a
// bad division.
double PhotoGridDelegate::tileHeight(double width) const
{
    const double ratio = aspectRatio.value_or(1.0);
    return ratio > 0 ? width / ratio : width;
}

QFont PhotoGridDelegate::captionFont(const QFont& base)
{
    QFont font = base;
    // A 10 point base gives 8.5; the floor of 6 keeps small bases readable, so 7 gives 6 rather
    // than 5.95.
    font.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.85));
    return font;
}

// Reserves the full number of lines even for a short caption, so that all cells stay equally high.
double PhotoGridDelegate::captionHeight(const QFont& font) const
{
    return kCaptionGap + kCaptionLines * QFontMetricsF(captionFont(font)).lineSpacing();
}

QSize PhotoGridDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const double width = option.rect.width() > 0 ? option.rect.width() : 110;
    double height = tileHeight(width);
    if (index.data(PhotoGridModel::CaptionRole).isValid())
        height += captionHeight(option.font);
    return QSizeF(width, height).toSize();
}

// Holds a single pixmap; another colour or pixel ratio, as on a different screen, replaces it.
QPixmap PhotoGridDelegate::placeholder(const QColor& color, qreal ratio) const
{
    // Drawn for every cell without a thumbnail in every frame: made once per colour.
    if (m_placeholder.isNull() || m_placeholderColor != color || m_placeholder.devicePixelRatio() != ratio) {
        m_placeholderColor = color;
        m_placeholder
            = ui::tintedIcon(ui::symbolIcon(u"photo"), color).pixmap(QSize(kPlaceholderSize, kPlaceholderSize), ratio);
    }
    return m_placeholder;
}

void PhotoGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintCell(*painter, QRectF(option.rect), option.palette, option.font, index);
}

QPixmap PhotoGridDelegate::tilePixmap(const QSize& size, qreal ratio, const QImage& image, const QColor& dimmed) const
{
    // The size is in logical pixels: 100 x 100 at a ratio of 2 makes 200 x 200 real ones. With the
    // ratio set on the pixmap, the painting below goes on in logical units.
    QPixmap tile(size * ratio);
    tile.setDevicePixelRatio(ratio);
    // A new pixmap's content is undefined, and the corners outside the rounded shape are never
    // painted, so they must be cleared first.
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF bounds{QPointF(0, 0), QSizeF(size)};
    QPainterPath shape;
    shape.addRoundedRect(bounds, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, ContentColors::neutralTint(0.15));
    if (!image.isNull()) {
        const QSizeF source = image.size();
        QRectF target;
        // Fill covers the tile and lets the clip cut the rest: a 400 x 200 picture in a 100 x 100
        // tile becomes 200 x 100 and loses 50 on each side. Fit shows all of the picture inside
        // the inset, with the tint around it.
        if (contentMode == ContentMode::fill) {
            target = QRectF(QPointF(), source.scaled(bounds.size(), Qt::KeepAspectRatioByExpanding));
            target.moveCenter(bounds.center());
        } else {
            const QRectF room = bounds.adjusted(kFitInset, kFitInset, -kFitInset, -kFitInset);
            target = QRectF(QPointF(), source.scaled(room.size(), Qt::KeepAspectRatio));
            target.moveCenter(room.center());
        }
        painter.drawImage(target, image);
    } else {
        QRectF mark(0, 0, kPlaceholderSize, kPlaceholderSize);
        mark.moveCenter(bounds.center());
        painter.drawPixmap(mark.topLeft(), placeholder(dimmed, ratio));
    }
    return tile;
}

void PhotoGridDelegate::paintCell(QPainter& painter, const QRectF& cell, const QPalette& palette, const QFont& font,
    const QModelIndex& index, ui::PaintedTexts* texts) const
{
    // Whole pixels, so that the cached tile is copied, never resampled.
    const QRect tile(
        QPoint(qRound(cell.left()), qRound(cell.top())), QSize(qRound(cell.width()), qRound(tileHeight(cell.width()))));
    const qreal ratio = painter.device()->devicePixelRatioF();
    const QVariant picture = index.data(PhotoGridModel::ThumbnailRole);
    const QImage image = picture.value<QImage>();
    const QColor dimmed = palette.color(QPalette::PlaceholderText);
    // Scrolling paints the same tiles again and again: each is scaled and rounded once.
    const QString key = QStringLiteral("%1:%2x%3@%4:%5:%6:%7")
                            .arg(image.isNull() ? dimmed.rgba() : image.cacheKey())
                            .arg(tile.width())
                            .arg(tile.height())
                            .arg(ratio)
                            .arg(int(contentMode))
                            .arg(cornerRadius)
                            .arg(image.isNull() ? 0 : 1);
    // A changed image has a new cache key and so gets a new tile, while the old one ages out. For
    // a placeholder the colour stands in the image's place, and the closing 0 or 1 keeps the two
    // kinds of number apart.
    if (!m_tiles.contains(key)) {
        // The cost is the tile's memory at 4 bytes a pixel: 200 x 200 at a ratio of 2 is 640000.
        const qsizetype bytes = qsizetype(tile.width() * ratio) * qsizetype(tile.height() * ratio) * 4;
        m_tiles.insert(key, new QPixmap(tilePixmap(tile.size(), ratio, image, dimmed)), std::max<qsizetype>(bytes, 1));
    }
    // Looked up again because the cache owns the pixmap and deletes it at once when its cost
    // exceeds the limit.
    if (const QPixmap* drawn = m_tiles.object(key))
        painter.drawPixmap(tile.topLeft(), *drawn);
    else
        painter.drawPixmap(tile.topLeft(), tilePixmap(tile.size(), ratio, image, dimmed)); // larger than the cache

    // The grid paints all cells and the ring with one painter, so clip, font and pen must not leak
    // out of this cell.
    painter.save();
    if (overlay && index.data(PhotoGridModel::OverlayRole).toInt() != 0) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(tile), cornerRadius, cornerRadius);
        painter.setClipPath(shape);
        overlay(painter, QRectF(tile), index);
        // The caption lies below the tile, and the overlay's clip would hide it.
        painter.setClipping(false);
    }

    const QVariant caption = index.data(PhotoGridModel::CaptionRole);
    if (caption.isValid()) {
        const QFont small = captionFont(font);
        painter.setFont(small);
        painter.setPen(palette.color(QPalette::WindowText));
        // The same line spacing as in `captionHeight`, so the lines fit the height reserved for
        // them.
        const double line = QFontMetricsF(small).lineSpacing();
        double y = tile.top() + tileHeight(cell.width()) + kCaptionGap;
        for (const QString& text : captionLines(caption.toString(), small, cell.width())) {
            const QRectF room(cell.left(), y, cell.width(), line);
            if (texts)
                texts->draw(painter, room, Qt::AlignHCenter | Qt::AlignTop, text);
            else
                painter.drawText(room, Qt::AlignHCenter | Qt::AlignTop, text);
            y += line;
        }
    }
    painter.restore();
}
