#include "ui/photogrid/PhotoGridDelegate.h"

#include "ui/common/Icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>

namespace {

constexpr int kPlaceholderSize = 24;

// The caption's lines, the last one elided when the text needs more.
QStringList captionLines(const QString& text, const QFont& font, double width)
{
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (int n = 0; n < PhotoGridDelegate::kCaptionLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (n == PhotoGridDelegate::kCaptionLines - 1) {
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

double PhotoGridDelegate::tileHeight(double width) const
{
    const double ratio = aspectRatio.value_or(1.0);
    return ratio > 0 ? width / ratio : width;
}

QFont PhotoGridDelegate::captionFont(const QFont& base)
{
    QFont font = base;
    font.setPointSizeF(std::max(6.0, base.pointSizeF() * 0.85));
    return font;
}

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

void PhotoGridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    paintCell(*painter, QRectF(option.rect), option.palette, option.font, index);
}

void PhotoGridDelegate::paintCell(
    QPainter& painter, const QRectF& cell, const QPalette& palette, const QFont& font, const QModelIndex& index) const
{
    const QRectF tile(cell.left(), cell.top(), cell.width(), tileHeight(cell.width()));
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    QPainterPath shape;
    shape.addRoundedRect(tile, cornerRadius, cornerRadius);
    painter.setClipPath(shape);
    painter.fillPath(shape, QColor(128, 128, 128, 38));

    const QVariant picture = index.data(PhotoGridModel::ThumbnailRole);
    if (picture.canConvert<QImage>() && !picture.value<QImage>().isNull()) {
        const QImage image = picture.value<QImage>();
        const QSizeF size = image.size();
        QRectF target;
        if (contentMode == ContentMode::fill) {
            const QSizeF covered = size.scaled(tile.size(), Qt::KeepAspectRatioByExpanding);
            target = QRectF(QPointF(), covered);
            target.moveCenter(tile.center());
        } else {
            const QRectF room = tile.adjusted(kFitInset, kFitInset, -kFitInset, -kFitInset);
            target = QRectF(QPointF(), size.scaled(room.size(), Qt::KeepAspectRatio));
            target.moveCenter(room.center());
        }
        painter.drawImage(target, image);
    } else {
        const QColor dimmed = palette.color(QPalette::PlaceholderText);
        const QIcon symbol = ui::tintedIcon(ui::symbolIcon(u"photo"), dimmed);
        QRectF mark(0, 0, kPlaceholderSize, kPlaceholderSize);
        mark.moveCenter(tile.center());
        symbol.paint(&painter, mark.toAlignedRect());
    }

    if (overlay)
        overlay(painter, tile, index);
    painter.setClipping(false);

    const QVariant caption = index.data(PhotoGridModel::CaptionRole);
    if (caption.isValid()) {
        const QFont small = captionFont(font);
        painter.setFont(small);
        painter.setPen(palette.color(QPalette::WindowText));
        const double line = QFontMetricsF(small).lineSpacing();
        double y = tile.bottom() + kCaptionGap;
        for (const QString& text : captionLines(caption.toString(), small, cell.width())) {
            painter.drawText(QRectF(cell.left(), y, cell.width(), line), Qt::AlignHCenter | Qt::AlignTop, text);
            y += line;
        }
    }
    painter.restore();
}
