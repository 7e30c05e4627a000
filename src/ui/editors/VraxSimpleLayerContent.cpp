/*
 * Draws the content of one layer into a given rectangle. `paint` tests the layer's kind and passes
 * it to a drawing routine: text boxes and stamps share `paintText`, while nodes and graphics
 * without a picture share the placeholder tile. Nothing is remembered between calls, so whatever a
 * routine needs comes from its arguments and `Inputs`. Painter changes are made between `save` and
 * `restore`, so the caller gets the painter back as it was.
 */
#include "ui/editors/VraxSimpleLayerContent.h"

#include "presentation/ThemeColors.h"
#include "templates/VraxDecorated.h"
#include "templates/VraxSimplePreview.h"
#include "templates/VraxTextDrawing.h"
#include "ui/common/Icons.h"
#include "ui/common/PaintedText.h"
#include "ui/common/TextStyles.h"

#include <QApplication>
#include <QFontDatabase>
#include <QLinearGradient>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace VraxSimpleLayerContent {

namespace {

// The fixed-pitch font takes over the application font's point size before the text style is
// applied, so both variants start from the same size.
QFont caption2Font(bool monospaced)
{
    QFont base = QApplication::font();
    if (monospaced) {
        const double size = base.pointSizeF();
        base = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        base.setPointSizeF(size);
    }
    return ui::textStyleFont(base, ui::TextStyle::caption2);
}

// A label of the editor's own, kept for screen readers where the canvas keeps its texts.
void label(QPainter& painter, ui::PaintedTexts* labels, const QRectF& rect, int flags, const QString& text)
{
    if (labels)
        labels->draw(painter, rect, flags, text);
    else
        painter.drawText(rect, flags, text);
}

void paintGraphic(QPainter& painter, const VraxGraphicLayer& layer, const QRectF& rect, const Inputs& inputs)
{
    // Calling an empty `std::function` throws, so a missing resolver is turned into "no picture"
    // here and takes the same tile path as a file that did not resolve.
    const auto image = inputs.assetResolver ? inputs.assetResolver(layer.filepath) : std::nullopt;
    if (!image || image->isNull()) {
        paintPlaceholderTile(
            painter, QStringLiteral("graphic"), SystemColors::blue(ColorScheme::light), rect, inputs.labels);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(fitted(image->size(), rect), *image);
    painter.restore();
}

Qt::Alignment blockAlignment(const QString& textAlignment)
{
    return VraxTextDrawing::paragraphAlignment(textAlignment) | Qt::AlignVCenter;
}

} // namespace

QRectF fitted(const QSizeF& size, const QRectF& rect)
{
    // Written as negated comparisons so that NaN is caught along with zero and negative sizes; the
    // division below then has a positive divisor. The result is an empty rectangle at the centre
    // of `rect`.
    if (!(size.width() > 0) || !(size.height() > 0))
        return QRectF(rect.center(), QSizeF(0, 0));
    // The smaller ratio wins, so the whole image shows and its proportions stay. For 400 x 200 in
    // a 100 x 100 rectangle, s = min(0.25, 0.5) = 0.25, giving 100 x 50 with 25 left free above
    // and below.
    const double s = std::min(rect.width() / size.width(), rect.height() / size.height());
    const QSizeF shown(size.width() * s, size.height() * s);
    return QRectF(
        rect.center().x() - shown.width() / 2, rect.center().y() - shown.height() / 2, shown.width(), shown.height());
}

void paintPlaceholderTile(
    QPainter& painter, const QString& text, const QColor& color, const QRectF& rect, ui::PaintedTexts* labels)
{
    painter.save();
    // The clip keeps the words and their capsule inside the layer when the rectangle is too small
    // for them.
    painter.setClipRect(rect);
    painter.fillRect(rect, withOpacity(color, 0.35));
    // The font has to be set before `boundingRect`, which measures with the painter's current
    // font. The same flags and `inner` rectangle serve the measuring and the drawing, so the
    // capsule matches the wrapped lines.
    painter.setFont(caption2Font(false));
    const QRectF inner = rect.adjusted(4, 4, -4, -4);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    // White on a dark capsule: on a light tint (orange, yellow) white alone reads at about 1.5:1.
    const QRectF words = painter.boundingRect(inner, flags, text).adjusted(-6, -3, 6, 3);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ContentColors::scrim(0.6));
    painter.drawRoundedRect(words, 6, 6);
    painter.setPen(ContentColors::mark());
    label(painter, labels, inner, flags, text);
    painter.restore();
}

void paintImageSlot(QPainter& painter, const QString& key, const QRectF& rect, const Inputs& inputs)
{
    painter.save();
    // An absent photo and a null one both fall through to the gradient. With a photo the method
    // returns early, so neither the symbol nor the key caption is drawn over it.
    if (inputs.samplePhoto && !inputs.samplePhoto->isNull()) {
        const QRectF shown = fitted(inputs.samplePhoto->size(), rect);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(shown, *inputs.samplePhoto);
        painter.setPen(QPen(ContentColors::mark(0.6), 1));
        painter.setBrush(Qt::NoBrush);
        // A pen 1 wide is centred on its line, so insetting by 0.5 keeps the edge within the
        // photo: for a photo from 0 to 100 the line runs at 0.5 and 99.5 and covers 0 to 1 and 99
        // to 100.
        painter.drawRect(shown.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
        return;
    }
    QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
    gradient.setColorAt(0, withOpacity(SystemColors::blue(ColorScheme::light), 0.45));
    gradient.setColorAt(1, withOpacity(SystemColors::purple(ColorScheme::light), 0.45));
    painter.fillRect(rect, gradient);

    const QRectF symbolArea = rect.adjusted(20, 20, -20, -20);
    // A slot 40 or less in width or height has nothing left after 20 is taken from each side, and
    // gets no symbol.
    if (symbolArea.width() > 0 && symbolArea.height() > 0) {
        const QIcon icon
            = ui::tintedIcon(ui::symbolIcon(u"person.crop.rectangle.stack.fill"), ContentColors::mark(0.7));
        const double side = std::min(symbolArea.width(), symbolArea.height());
        const QRectF square(symbolArea.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
        icon.paint(&painter, square.toAlignedRect());
    }

    if (!key.isEmpty()) {
        const QFont font = caption2Font(true);
        painter.setFont(font);
        const QString caption = QStringLiteral("image slot: ") + key;
        const QFontMetricsF metrics(font);
        // The 12 is the 6 of padding at each end, taken off again when the caption is elided. A
        // caption 200 wide asks for 212; in a slot 150 wide the capsule stops at 150 and the text
        // is cut to 138.
        const double width = std::min(metrics.horizontalAdvance(caption) + 12, rect.width());
        const double height = metrics.height() + 6;
        const QRectF capsule(rect.center().x() - width / 2, rect.bottom() - 6 - height, width, height);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(ContentColors::scrim(0.5));
        painter.drawRoundedRect(capsule, height / 2, height / 2);
        painter.setPen(ContentColors::mark());
        label(painter, inputs.labels, capsule.adjusted(6, 3, -6, -3), Qt::AlignCenter,
            metrics.elidedText(caption, Qt::ElideRight, capsule.width() - 12));
    }
    painter.restore();
}

void paintText(QPainter& painter, const QString& text, double fontSize, const QColor& color,
    const QString& textAlignment, double rotation, const std::optional<VraxBackgroundAttrs>& background,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxShadowAttrs>& shadow, const QRectF& rect)
{
    painter.save();
    // `rotation` is in radians and `QPainter::rotate` takes degrees, so pi / 2 becomes 90. Moving
    // the origin to the centre and back turns the text about the middle of `rect`. This happens
    // before the decorations are drawn, so they turn with the text; an infinite or NaN angle is
    // left out because it would spoil the transform.
    if (rotation != 0 && std::isfinite(rotation)) {
        painter.translate(rect.center());
        painter.rotate(rotation * 180.0 / std::numbers::pi);
        painter.translate(-rect.center());
    }
    QFont font = QApplication::font();
    font.setWeight(QFont::Normal);
    font.setPointSizeF(VraxSimplePreview::pointSize(fontSize));
    painter.setFont(font);
    // The callback sets the font and pen itself, so the text does not depend on what drawing the
    // decorations left in the painter.
    VraxDecorated::draw(painter, rect, background, border, shadow, [&](QPainter& p) {
        p.save();
        p.setFont(font);
        p.setPen(color);
        p.drawText(rect.adjusted(4, 4, -4, -4), int(blockAlignment(textAlignment)) | Qt::TextWordWrap, text);
        p.restore();
    });
    painter.restore();
}

void paint(QPainter& painter, const VraxLayer& layer, const QRectF& rect, const Inputs& inputs)
{
    // A layer of a kind not tested here draws nothing. Text boxes and stamps are not given
    // `inputs.labels`, because their words belong to the template.
    if (const auto* graphic = layer.as<VraxGraphicLayer>()) {
        paintGraphic(painter, *graphic, rect, inputs);
    } else if (const auto* slot = layer.as<VraxImageLayer>()) {
        paintImageSlot(painter, slot->key, rect, inputs);
    } else if (const auto* text = layer.as<VraxTextboxLayer>()) {
        paintText(painter, VraxSimplePreview::textboxText(*text), text->fontSize, text->color.toQColor(),
            text->textAlignment, text->rotation, text->background, text->border, text->shadow, rect);
    } else if (const auto* stamp = layer.as<VraxStampLayer>()) {
        paintText(painter, VraxSimplePreview::stampText(*stamp, inputs.now), stamp->fontSize, stamp->color.toQColor(),
            stamp->textAlignment, stamp->rotation, stamp->background, stamp->border, stamp->shadow, rect);
    } else if (const auto* node = layer.as<VraxNodeLayer>()) {
        paintPlaceholderTile(painter, VraxSimplePreview::nodeLabel(node->filepath),
            SystemColors::purple(ColorScheme::light), rect, inputs.labels);
    }
}

} // namespace VraxSimpleLayerContent
