#pragma once

#include "templates/VraxLayer.h"

#include <QColor>
#include <QRectF>
#include <QString>

/// How the layer list describes one layer: its icon, the icon's colour, the
/// kind's name, a one-line and a longer summary and its frame. Pure; nothing
/// is trimmed, quoted or cut (limiting lines is the list's business).
namespace VraxLayerDescriptions {

/// The symbol name of the layer's icon (see symbolIcon); the added kinds use
/// the same ones as the Add menu.
QString symbol(const VraxLayer& layer);
/// Blue, orange, green, purple, pink for graphic, image, textbox, node, stamp.
QColor tint(const VraxLayer& layer);
/// "Graphic", "Image slot", "Textbox", "Node", "Stamp".
QString typeLabel(const VraxLayer& layer);
/// The file name, "key: <key>", the text or "<key>[:<format>]", with a
/// bracketed placeholder for an empty field.
QString shortSummary(const VraxLayer& layer);
/// The whole path, the text or "<key> · <format>"; empty when there is nothing to add.
QString detailSummary(const VraxLayer& layer);
/// The stored frame, not normalised.
QRectF frame(const VraxLayer& layer);

/// The text after the last slash, trailing slashes ignored; a path of only
/// slashes gives "/".
QString lastPathComponent(const QString& path);

} // namespace VraxLayerDescriptions
