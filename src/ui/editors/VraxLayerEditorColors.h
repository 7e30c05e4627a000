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

} // namespace VraxLayerEditorColors
