#pragma once

#include "templates/VraxLayer.h"

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QPainter>
#include <QRectF>

#include <functional>
#include <optional>

namespace ui {
class PaintedTexts;
}

/// What the simple layer editor draws inside one layer's rectangle (screen
/// points): graphics from the host's resolver scaled to fit, image slots with
/// the sample photo or a labelled gradient, text boxes and stamps aligned,
/// decorated and turned by their rotation, nodes and missing graphics as
/// labelled tiles. Nothing is cached; the resolver is asked on every draw.
namespace VraxSimpleLayerContent {

using AssetResolver = std::function<std::optional<QImage>(const QString& filepath)>;

struct Inputs {
    AssetResolver assetResolver;
    std::optional<QImage> samplePhoto;
    /// The moment date and time stamps show.
    QDateTime now;
    /// Where the labels the editor adds (not the template's own texts) are kept, if anywhere.
    ui::PaintedTexts* labels = nullptr;
};

void paint(QPainter& painter, const VraxLayer& layer, const QRectF& rect, const Inputs& inputs);

/// The image slot: the photo fitted with a thin white edge, else the gradient,
/// the person symbol and, for a key, the "image slot: <key>" caption.
void paintImageSlot(QPainter& painter, const QString& key, const QRectF& rect, const Inputs& inputs);

/// A rectangle of `color` at 35 % with `text` centred in white on a dark capsule.
void paintPlaceholderTile(QPainter& painter, const QString& text, const QColor& color, const QRectF& rect,
    ui::PaintedTexts* labels = nullptr);

/// Text in the preview font, aligned by `textAlignment`, decorated and rotated.
void paintText(QPainter& painter, const QString& text, double fontSize, const QColor& color,
    const QString& textAlignment, double rotation, const std::optional<VraxBackgroundAttrs>& background,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxShadowAttrs>& shadow, const QRectF& rect);

/// The rectangle an image of `size` takes when fitted and centred in `rect`.
QRectF fitted(const QSizeF& size, const QRectF& rect);

} // namespace VraxSimpleLayerContent
