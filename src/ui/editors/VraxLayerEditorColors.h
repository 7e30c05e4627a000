#pragma once

#include "templates/VraxLayer.h"

#include <QColor>

/// The named colours the layer editor tints its layers with, in the current theme.
namespace VraxLayerEditorColors {

QColor blue();
QColor orange();
QColor green();
QColor purple();
QColor pink();
QColor gray();
QColor accent();
/// The tint of a layer's kind: graphic blue, image slot orange, text box
/// green, node purple, stamp pink.
QColor kindTint(VraxLayer::Kind kind);
/// The kind's tint for a symbol on the theme's grounds: drawn toward the theme's
/// text colour as far as it takes to stand out at 3:1 from the window and from
/// the raised rows (the brand's blue takes the light kind tints below that).
QColor kindInk(VraxLayer::Kind kind);

} // namespace VraxLayerEditorColors
