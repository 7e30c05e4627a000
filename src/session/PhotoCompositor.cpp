#include "session/PhotoCompositor.h"

#include "foundation/PlatformImage.h"
#include "foundation/StandardOutput.h"
#include "service/ImageResourceCache.h"

#include <QPainter>

#include <algorithm>

namespace PhotoCompositor {

std::optional<QImage> composite(QImage photo)
{
    const QSizeF size = PlatformImage::pixelSize(photo);
    const QString key = size.height() < size.width() ? QStringLiteral("frame") : QStringLiteral("pframe");
    const auto overlay = ImageResourceCache::load(key);
    if (!overlay) {
        StandardOutput::printLine(QStringLiteral("[Compositor] No overlay found: ") + key);
        return std::nullopt;
    }
    return composite(std::move(photo), *overlay);
}

std::optional<QImage> composite(QImage photo, const QImage& overlay)
{
    const QSizeF photoSize = PlatformImage::pixelSize(photo);
    const QSizeF overlaySize = PlatformImage::pixelSize(overlay);
    const int ow = int(overlaySize.width());
    const int oh = int(overlaySize.height());
    StandardOutput::printLine(QStringLiteral("[Compositor] overlay %1\u00d7%2px, photo %3\u00d7%4px")
                                  .arg(ow)
                                  .arg(oh)
                                  .arg(qint64(photoSize.width()))
                                  .arg(qint64(photoSize.height())));
    if (ow <= 0 || oh <= 0 || photo.isNull())
        return std::nullopt;
    if (photo.size() == QSize(ow, oh) && photo.format() == QImage::Format_RGB32) {
        // It covers the canvas exactly and is opaque: the overlay goes straight onto it.
        QPainter painter(&photo);
        painter.drawImage(QRectF(0, 0, ow, oh), overlay);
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
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.drawImage(QRectF(0, 0, ow, oh), overlay);
    painter.end();
    return canvas;
}

QRectF aspectFillRect(const QSizeF& photoSize, const QSizeF& canvasSize)
{
    const double scale = std::max(canvasSize.width() / photoSize.width(), canvasSize.height() / photoSize.height());
    const double width = photoSize.width() * scale;
    const double height = photoSize.height() * scale;
    return {(canvasSize.width() - width) / 2, (canvasSize.height() - height) / 2, width, height};
}

} // namespace PhotoCompositor
