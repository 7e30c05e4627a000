#pragma once

#include "presentation/PhotoGridModel.h"

#include <QCache>
#include <QPixmap>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>

namespace ui {
class PaintedTexts;
}

/// Draws one cell of the photo grid: a rounded grey tile of a fixed aspect
/// ratio with the thumbnail fitted (2 pixels free on every side) or filled
/// into it, the "photo" symbol while the thumbnail is missing, the owner's
/// overlay on top, everything cut to the rounded shape; the caption (at most
/// two lines, centred) 6 pixels under the tile.
class PhotoGridDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    enum class ContentMode { fit, fill };

    /// Draws over the tile, clipped to its rounded shape.
    using Overlay = std::function<void(QPainter& painter, const QRectF& tile, const QModelIndex& index)>;

    static constexpr double kCaptionGap = 6;
    static constexpr int kCaptionLines = 2;
    static constexpr double kFitInset = 2;

    explicit PhotoGridDelegate(QObject* parent = nullptr);

    double cornerRadius = 8;
    /// Width divided by height; none for square.
    std::optional<double> aspectRatio;
    ContentMode contentMode = ContentMode::fit;
    /// Drawn over the tiles of items whose overlay value is not 0.
    Overlay overlay;

    /// The tile's height for a cell `width` wide.
    double tileHeight(double width) const;
    /// The height of the caption area under the tile (with its gap).
    double captionHeight(const QFont& font) const;
    static QFont captionFont(const QFont& base);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    /// Paints into a fractional rectangle (the grid's columns need not fall on whole pixels);
    /// the caption is kept in `texts` when given, for a reading of the screen.
    void paintCell(QPainter& painter, const QRectF& cell, const QPalette& palette, const QFont& font,
        const QModelIndex& index, ui::PaintedTexts* texts = nullptr) const;

private:
    static constexpr int kPlaceholderSize = 24;
    QPixmap placeholder(const QColor& color, qreal ratio) const;
    QPixmap tilePixmap(const QSize& size, qreal ratio, const QImage& image, const QColor& dimmed) const;

    /// Drawn tiles by picture, size and look, up to a few hundred.
    static constexpr qsizetype kTileCacheBytes = 24ll * 1024 * 1024;
    mutable QCache<QString, QPixmap> m_tiles{kTileCacheBytes};

    mutable QPixmap m_placeholder;
    mutable QColor m_placeholderColor;
};
