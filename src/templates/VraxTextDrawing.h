#pragma once

#include "templates/VraxDecorations.h"
#include "templates/VraxDrawContext.h"
#include "templates/VraxFontTable.h"
#include "templates/VraxLayerRecords.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

/// Text of text-box and stamp layers: laid out from the top of the frame,
/// wrapped at its width, lines that do not fit its height left out; with a
/// background, a border, a clip inside the border and a soft shadow.
namespace VraxTextDrawing {

/// What text boxes and stamps share for drawing.
struct TextStyle {
    QRectF frame;
    QString fontName;
    double fontSize = 16;
    VraxColor color = VraxColor::opaqueBlack();
    QString textAlignment;
    double textOpacity = 1;
    double rotation = 0;
    std::optional<VraxShadowAttrs> shadow;
    std::optional<VraxBorderAttrs> border;
    std::optional<VraxBackgroundAttrs> background;
};

TextStyle style(const VraxTextboxLayer& layer);
TextStyle style(const VraxStampLayer& layer);

/// The text in its style: opacity on the text colour only, then rotation
/// about the frame's centre, decorations and the text itself.
void drawText(const VraxDrawContext& ctx, const QString& text, const TextStyle& style);

/// "center" and "right" in any letter case; everything else aligns left.
Qt::Alignment paragraphAlignment(const QString& textAlignment);

/// `color` with its alpha multiplied by `factor` clamped to 0...1.
QColor colorByMultiplyingAlpha(const QColor& color, double factor);

/// Lays `text` out in `rect` and draws it: first line at the top edge,
/// wrapped at the width (between words, inside a word too long for a line),
/// no line drawn that does not wholly fit the height; lines spaced by `lines`.
/// Fonts are measured on `metrics` (the canvas), whatever `painter` paints on.
void drawAttributed(QPainter& painter, QPaintDevice& metrics, const QString& text, const QFont& font,
    const VraxFontTable::LineMetrics& lines, const QColor& color, Qt::Alignment alignment, const QRectF& rect);

/// Background, border, then `body` under the border's clip and the shadow.
/// Background and border cast no shadow and are never clipped.
void drawDecorations(const VraxDrawContext& ctx, const QRectF& frame,
    const std::optional<VraxBackgroundAttrs>& background, const std::optional<VraxBorderAttrs>& border,
    const std::optional<VraxShadowAttrs>& shadow, const std::function<void(QPainter&)>& body);

} // namespace VraxTextDrawing
