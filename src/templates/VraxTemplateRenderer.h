#pragma once

#include "templates/VraxRenderError.h"
#include "templates/VraxStampContext.h"
#include "templates/VraxTemplate.h"

#include <QHash>
#include <QImage>
#include <QString>

#include <expected>
#include <optional>

/// Draws a parsed template into a new picture: one pixel per template unit,
/// white ground, layers in ascending z-index (equal ones in file order).
/// Photos fill the image slots by slot key; stamps print from the stamp
/// context, or their key in brackets without one. Whatever cannot be drawn (a
/// missing picture, an empty slot, a missing or nested node) becomes a tinted
/// box with a label, so the picture always shows the template's structure.
///
/// Stateless: a function of its arguments that any thread may call, several
/// at once. Picture and node files are found through VraxAssetResolution and
/// read again on every call.
namespace VraxTemplateRenderer {

/// Photos by slot key (compared exactly).
using Sources = QHash<QString, QImage>;

/// Canvases may have at most this many bytes (four per pixel); each side is
/// also bounded by VraxTemplate::kMaxCanvasSide.
inline constexpr qint64 kMaxCanvasBytes = 512ll * 1024 * 1024;

/// The template at its full size: width and height truncated to whole pixels.
std::expected<QImage, VraxRenderError> render(const VraxTemplate& vraxTemplate, const Sources& sources = {},
    const std::optional<VraxStampContext>& stampContext = std::nullopt);

/// The same drawing scaled down so that its longer side is at most
/// `maxPixelSide` pixels (never enlarged): a thumbnail without the cost of
/// the full canvas. Lines break where they break at full size.
std::expected<QImage, VraxRenderError> renderThumbnail(const VraxTemplate& vraxTemplate, int maxPixelSide,
    const Sources& sources = {}, const std::optional<VraxStampContext>& stampContext = std::nullopt);

/// The placeholder tints: red for missing pictures and nodes, blue for empty slots.
QColor redPlaceholderTint();
QColor bluePlaceholderTint();

} // namespace VraxTemplateRenderer
