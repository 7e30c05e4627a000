#pragma once

#include "templates/VraxDecorations.h"

#include <QColor>
#include <QPainter>
#include <QPointF>
#include <QRectF>

#include <functional>
#include <optional>

/// How the layer editors' previews decorate text boxes and stamps: a fill
/// behind the layer's box, a stroke inside its edge, and a shadow cast by
/// everything drawn (fill, stroke and text). Values are used as stored, in
/// the painter's units; nothing is scaled and nothing is clipped.
namespace VraxDecorated {

/// The fill: the colour when the record is there and enabled.
std::optional<QColor> backgroundFill(const std::optional<VraxBackgroundAttrs>& background);

struct Stroke {
    QColor color;
    double width = 0;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};
/// The stroke: when the record is there, enabled and wider than 0 (NaN is not).
std::optional<Stroke> borderStroke(const std::optional<VraxBorderAttrs>& border);
/// The line of a stroke of `width` drawn inside `bounds`: inset by half the width.
QRectF strokePath(const QRectF& bounds, double width);

/// The shadow's colour when it is there and enabled; transparent otherwise.
QColor shadowColor(const std::optional<VraxShadowAttrs>& shadow);

struct ShadowGeometry {
    double radius = 0;
    QPointF offset;
    friend bool operator==(const ShadowGeometry&, const ShadowGeometry&) = default;
};
/// Blur radius and offset (right and down) when enabled; zero otherwise.
ShadowGeometry shadowGeometry(const std::optional<VraxShadowAttrs>& shadow);

/// Draws `body` over the fill with the stroke on top, all of it casting the
/// shadow, in `bounds` under the painter's transform (a rotation turns the
/// shadow with the layer). The shadow is blurred as the renderer blurs one.
void draw(QPainter& painter, const QRectF& bounds, const std::optional<VraxBackgroundAttrs>& background,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxShadowAttrs>& shadow,
    const std::function<void(QPainter&)>& body);

} // namespace VraxDecorated
