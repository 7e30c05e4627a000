/*
 * Lays an overlay over a photo, holding the overlay as square tiles with the wholly clear ones
 * dropped. The `composite` overloads that take no overlay or a `QImage` first obtain a
 * `SparseOverlay`, then pass the photo on to the third, which does the drawing. That one paints on
 * the photo itself when size and format allow, otherwise on a new canvas of the overlay's size,
 * photo first and tiles after.
 */
#include "session/PhotoCompositor.h"

#include "foundation/PlatformImage.h"
#include "foundation/StandardOutput.h"
#include "service/ImageResourceCache.h"

#include <QPainter>

#include <algorithm>

namespace PhotoCompositor {

namespace {

// Small enough that a frame's band is covered tightly, large enough that its tiles stay few.
constexpr int kTile = 64;

// Reads the pixels as `QRgb`, so the image must have 32 bits a pixel with alpha in the top byte,
// and `rect` must lie inside it. Stops at the first pixel that is not fully clear.
bool whollyClear(const QImage& image, const QRect& rect)
{
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (qAlpha(line[x]) != 0)
                return false;
        }
    }
    return true;
}

} // namespace

SparseOverlay::SparseOverlay(const QImage& overlay)
    : m_size(overlay.size())
{
    // A null overlay keeps an empty size and no tiles; `composite` then gives none.
    if (overlay.isNull())
        return;
    // Without alpha no tile could be clear, so the whole picture is kept as one tile.
    if (!overlay.hasAlphaChannel()) {
        m_tiles.emplace_back(QPoint(0, 0), overlay);
        return;
    }
    // Read in its own pixels where they have 32 bits (a PNG's usually do): a converted copy of the
    // whole would be a second full-size picture. Each kept tile is premultiplied on its own.
    const bool argb
        = overlay.format() == QImage::Format_ARGB32 || overlay.format() == QImage::Format_ARGB32_Premultiplied;
    const QImage pixels = argb ? overlay : overlay.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < pixels.height(); y += kTile) {
        for (int x = 0; x < pixels.width(); x += kTile) {
            // Tiles at the right and bottom edges are cut to the picture: at a width of 100 the
            // second column starts at 64 and is 36 wide.
            const QRect rect = QRect(x, y, kTile, kTile).intersected(pixels.rect());
            if (!whollyClear(pixels, rect))
                m_tiles.emplace_back(
                    rect.topLeft(), pixels.copy(rect).convertToFormat(QImage::Format_ARGB32_Premultiplied));
        }
    }
}

qsizetype SparseOverlay::bytes() const
{
    qsizetype total = 0;
    for (const auto& tile : m_tiles)
        total += tile.second.sizeInBytes();
    return total;
}

void SparseOverlay::paint(QPainter& painter) const
{
    for (const auto& [at, tile] : m_tiles)
        painter.drawImage(at, tile);
}

QString overlayKey(QSizeF size)
{
    return size.height() < size.width() ? QStringLiteral("frame") : QStringLiteral("pframe");
}

std::optional<SparseOverlay> cachedOverlay(const QString& key)
{
    const auto overlay = ImageResourceCache::load(key);
    if (!overlay) {
        StandardOutput::printLine(QStringLiteral("[Compositor] No overlay found: ") + key);
        return std::nullopt;
    }
    return SparseOverlay(*overlay);
}

std::optional<QImage> composite(QImage photo)
{
    const auto overlay = cachedOverlay(overlayKey(PlatformImage::pixelSize(photo)));
    if (!overlay)
        return std::nullopt;
    return composite(std::move(photo), *overlay);
}

std::optional<QImage> composite(QImage photo, const QImage& overlay)
{
    return composite(std::move(photo), SparseOverlay(overlay));
}

std::optional<QImage> composite(QImage photo, const SparseOverlay& overlay)
{
    const QSizeF photoSize = PlatformImage::pixelSize(photo);
    const int ow = overlay.size().width();
    const int oh = overlay.size().height();
    StandardOutput::printLine(QStringLiteral("[Compositor] overlay %1\u00d7%2px, photo %3\u00d7%4px")
                                  .arg(ow)
                                  .arg(oh)
                                  .arg(qint64(photoSize.width()))
                                  .arg(qint64(photoSize.height())));
    // Must come before `aspectFillRect`, which divides by the photo's width and height.
    if (ow <= 0 || oh <= 0 || photo.isNull())
        return std::nullopt;
    if (photo.size() == QSize(ow, oh) && photo.format() == QImage::Format_RGB32) {
        // It covers the canvas exactly and is opaque: the overlay goes straight onto it.
        QPainter painter(&photo);
        overlay.paint(painter);
        // Painting has to end before the image is handed out.
        painter.end();
        return photo;
    }
    QImage canvas(ow, oh, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return std::nullopt;
    canvas.fill(Qt::transparent);
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(aspectFillRect(photoSize, QSizeF(ow, oh)), photo);
    // Back to blending before the tiles: under `CompositionMode_Source` the clear pixels inside a
    // kept tile would wipe out the photo.
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    overlay.paint(painter);
    painter.end();
    return canvas;
}

QRectF aspectFillRect(const QSizeF& photoSize, const QSizeF& canvasSize)
{
    // The larger ratio covers both sides: 6000×4000 on 3000×2400 gives 0.5 and 0.6, so 0.6 makes
    // 3600×2400 at x -300, y 0, and 300 is cut off left and right.
    const double scale = std::max(canvasSize.width() / photoSize.width(), canvasSize.height() / photoSize.height());
    const double width = photoSize.width() * scale;
    const double height = photoSize.height() * scale;
    return {(canvasSize.width() - width) / 2, (canvasSize.height() - height) / 2, width, height};
}

} // namespace PhotoCompositor
