#pragma once

#include <QColor>
#include <QImage>

/// The soft shadow a text layer casts: the layer's coverage, blurred and
/// filled with the shadow colour.
namespace VraxShadowBlur {

/// How far (in pixels) a blur of `sigma` reaches beyond the shape.
int reach(double sigma);

/// The shadow of `layer` (any format with alpha): reach(sigma) pixels larger
/// on every side, its alpha the layer's alpha blurred by a Gaussian of
/// `sigma` (three box passes) times the colour's alpha; premultiplied ARGB.
/// A sigma of 0 or less gives a hard shadow.
QImage shadow(const QImage& layer, const QColor& color, double sigma);

} // namespace VraxShadowBlur
