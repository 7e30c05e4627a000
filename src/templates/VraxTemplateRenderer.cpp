/*
 * Paints a template's layers, lowest zindex first, onto a white canvas and returns the image or an
 * error that carries the template's size. Both public entry points go through renderAt(), which
 * sets up one Renderer and one cache of parsed node templates per call; they differ only in the
 * scale. Layer code works in template units while the painter carries the scale, so pixel sizes
 * matter only when a canvas is made, a picture is decoded or a nested image is placed. A layer
 * whose content can't be had gets a placeholder or bracketed text, and the rest of the template
 * still renders.
 */
#include "templates/VraxTemplateRenderer.h"

#include "foundation/PlatformImage.h"
#include "templates/VraxAssetResolution.h"
#include "templates/VraxFontTable.h"
#include "templates/VraxStampValue.h"
#include "templates/VraxTemplateParser.h"
#include "templates/VraxTextDrawing.h"

#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace VraxTemplateRenderer {

namespace {

using NodeCache = std::map<QString, VraxTemplate>;

constexpr int kDotsPerMeterAt72Dpi = 2835; // one font point per pixel
constexpr double kPlaceholderInset = 12;
constexpr double kPlaceholderLabelSize = 28;
constexpr double kPlaceholderFillAlpha = 0.18;
constexpr double kPlaceholderLineWidth = 2;

// Fills the frame faintly, outlines it in the full tint and writes the label inside. The outline
// is centred on the frame's edge, so half its width lies outside.
void drawPlaceholder(const VraxDrawContext& ctx, const QString& label, const QRectF& frame, const QColor& tint)
{
    QPainter& painter = ctx.painter;
    QColor fill = tint;
    fill.setAlphaF(kPlaceholderFillAlpha);
    painter.save();
    painter.fillRect(frame, fill);
    painter.setPen(QPen(tint, kPlaceholderLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(frame);
    // Restored before the label is drawn, so the outline's pen and brush don't carry over into the
    // text or later layers.
    painter.restore();
    // A 200 x 100 frame leaves 176 x 76 for the label.
    const QRectF inset = frame.adjusted(kPlaceholderInset, kPlaceholderInset, -kPlaceholderInset, -kPlaceholderInset);
    const QString fontName = QStringLiteral("HelveticaNeue-Bold");
    const QFont font = VraxFontTable::font(fontName, kPlaceholderLabelSize);
    VraxTextDrawing::drawAttributed(painter, ctx.canvas, label, font,
        VraxFontTable::lineMetrics(fontName, font, ctx.canvas), tint, Qt::AlignLeft, inset);
}

/// The picture a template names, decoded as stored (no EXIF turn). When it
/// will be drawn much smaller than it is, it is decoded at a reduced size.
std::optional<QImage> loadPicture(const QString& filepath, const std::function<QSizeF(QSizeF)>& drawnPixels)
{
    if (filepath.isEmpty())
        return std::nullopt;
    const auto resolved = VraxAssetResolution::resolveAsset(filepath);
    if (!resolved || !QFileInfo(*resolved).isFile())
        return std::nullopt;
    QImageReader reader(*resolved);
    // Keeps the decoded picture's orientation the same as that of the stored size measured below.
    reader.setAutoTransform(false);
    reader.setAllocationLimit(static_cast<int>(PlatformImage::kMaxDecodedBytes / (1024 * 1024)));
    const QSize stored = reader.size();
    // A format that can't tell its size before decoding skips the reduction and is read in full.
    if (stored.isValid() && !stored.isEmpty()) {
        const QSizeF wanted = drawnPixels(QSizeF(stored));
        // Both sides must be more than twice what is drawn. A 4000 x 3000 picture drawn at 1000 x
        // 750 is decoded at 1001 x 751; drawn at 2500 pixels wide it is decoded in full. Rounding
        // up and adding one keeps the decoded sides from falling below the drawn size.
        if (wanted.width() * 2 < stored.width() && wanted.height() * 2 < stored.height())
            reader.setScaledSize(QSize(
                static_cast<int>(std::ceil(wanted.width())) + 1, static_cast<int>(std::ceil(wanted.height())) + 1));
    }
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    return image;
}

// Holds references only, so the sources, stamp context and cache must outlive it. A nested
// template gets a Renderer of its own with other sources but the same cache and scale.
struct Renderer {
    const VraxTemplateRenderer::Sources& sources;
    const std::optional<VraxStampContext>& stampContext;
    NodeCache& nodeCache;
    double scale;

    std::expected<QImage, VraxRenderError> renderInternal(const VraxTemplate& t, int depth);

    void drawGraphic(const VraxDrawContext& ctx, const VraxGraphicLayer& layer);
    void drawImage(const VraxDrawContext& ctx, const VraxImageLayer& layer);
    void drawNode(const VraxDrawContext& ctx, const VraxNodeLayer& layer, int depth);
    void drawStamp(const VraxDrawContext& ctx, const VraxStampLayer& layer);
};

// Checks the size, makes the canvas and paints the layers. The limits apply to the unscaled size,
// so a thumbnail is refused for the same sizes as a full render. `depth` is 0 for the outer
// template and 1 for one drawn by a node layer.
std::expected<QImage, VraxRenderError> Renderer::renderInternal(const VraxTemplate& t, int depth)
{
    const QSizeF size = t.size;
    const auto fail = [&](VraxRenderError::Kind kind) { return std::unexpected(VraxRenderError{kind, size}); };
    // An oversized side is too large even when the other side is empty (infinity included).
    if (size.width() > VraxTemplate::kMaxCanvasSide || size.height() > VraxTemplate::kMaxCanvasSide)
        return fail(VraxRenderError::Kind::canvasTooLarge);
    // NaN passes the comparisons above, since each of them is false for it, and is caught here
    // before any conversion to int.
    if (!std::isfinite(size.width()) || !std::isfinite(size.height()) || size.width() < 1 || size.height() < 1)
        return fail(VraxRenderError::Kind::emptyCanvas);
    if (std::trunc(size.width()) * std::trunc(size.height()) * 4 > double(kMaxCanvasBytes))
        return fail(VraxRenderError::Kind::canvasTooLarge);

    // At scale 0.25 a 2048 x 3 template gives 512 x 0.75, and the short side is raised from 0 to 1
    // pixel.
    const int width = std::max(1, static_cast<int>(size.width() * scale));
    const int height = std::max(1, static_cast<int>(size.height() * scale));
    QImage canvas(width, height, QImage::Format_ARGB32_Premultiplied);
    if (canvas.isNull())
        return fail(VraxRenderError::Kind::noBitmap);
    // Qt converts point sizes with the device's resolution, so this comes before any text is
    // drawn.
    canvas.setDotsPerMeterX(kDotsPerMeterAt72Dpi);
    canvas.setDotsPerMeterY(kDotsPerMeterAt72Dpi);
    // A new QImage holds uninitialised pixels. The fill also makes a nested template opaque,
    // covering the layers below it.
    canvas.fill(Qt::white);

    std::vector<const VraxLayer*> ordered;
    ordered.reserve(t.layers.size());
    for (const auto& layer : t.layers)
        ordered.push_back(&layer);
    // Stable, so layers with equal zindex keep their order in the template: zindexes 2, 0, 2 draw
    // as second, first, third.
    std::ranges::stable_sort(ordered, {}, [](const VraxLayer* l) { return l->zindex(); });

    QPainter painter(&canvas);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    const VraxDrawContext ctx{painter, canvas, scale};
    for (const VraxLayer* layer : ordered) {
        std::visit(
            [&](const auto& record) {
                using T = std::decay_t<decltype(record)>;
                if constexpr (std::is_same_v<T, VraxGraphicLayer>)
                    drawGraphic(ctx, record);
                else if constexpr (std::is_same_v<T, VraxImageLayer>)
                    drawImage(ctx, record);
                else if constexpr (std::is_same_v<T, VraxTextboxLayer>)
                    VraxTextDrawing::drawText(ctx, record.string, VraxTextDrawing::style(record));
                else if constexpr (std::is_same_v<T, VraxNodeLayer>)
                    drawNode(ctx, record, depth);
                else
                    drawStamp(ctx, record);
            },
            layer->record());
    }
    // The painter must let go of the canvas before the image is moved into the return value.
    painter.end();
    return canvas;
}

void Renderer::drawGraphic(const VraxDrawContext& ctx, const VraxGraphicLayer& layer)
{
    // Placement gives template units; times the scale they become the pixels loadPicture()
    // compares with the stored size.
    const auto picture = loadPicture(layer.filepath,
        [&](QSizeF stored) { return vraxPlacement(stored, layer.frame, layer.gravity).size() * scale; });
    if (picture) {
        ctx.painter.drawImage(vraxPlacement(QSizeF(picture->size()), layer.frame, layer.gravity), *picture);
        return;
    }
    drawPlaceholder(
        ctx, QStringLiteral("missing: ") + QFileInfo(layer.filepath).fileName(), layer.frame, redPlaceholderTint());
}

// Draws the photo filed under the layer's key; a null image counts as missing. When photo and
// frame differ in orientation the photo is turned: a 3000 x 4000 photo in a 600 x 400 frame is
// placed in a 400 x 600 rectangle, whose long side then lies along the frame's width.
void Renderer::drawImage(const VraxDrawContext& ctx, const VraxImageLayer& layer)
{
    const auto found = sources.constFind(layer.key);
    if (found == sources.constEnd() || found->isNull()) {
        drawPlaceholder(ctx, QStringLiteral("image: ") + layer.key, layer.frame, bluePlaceholderTint());
        return;
    }
    const QImage& photo = *found;
    const QRectF frame = layer.frame;
    const QSizeF pixels(photo.size());
    // A square counts as landscape on both sides of the test.
    const bool photoLandscape = photo.height() <= photo.width();
    const bool frameLandscape = frame.height() <= frame.width();
    if (photoLandscape == frameLandscape) {
        ctx.painter.drawImage(vraxPlacement(pixels, frame, VraxGravity::resizeAspect), photo);
        return;
    }
    // A quarter turn counter-clockwise puts the photo's long side along the frame's.
    const QRectF placed = vraxPlacement(pixels, QRectF(0, 0, frame.height(), frame.width()), VraxGravity::resizeAspect);
    ctx.painter.save();
    // The origin moves to the frame's centre before the turn, so a rectangle centred on the origin
    // stays centred in the frame.
    ctx.painter.translate(frame.center());
    ctx.painter.rotate(-90);
    ctx.painter.drawImage(QRectF(-placed.width() / 2, -placed.height() / 2, placed.width(), placed.height()), photo);
    ctx.painter.restore();
}

// Renders another template file to an image and places that in the frame. Only the outer template
// may do so, which also stops a file that names itself from recursing.
void Renderer::drawNode(const VraxDrawContext& ctx, const VraxNodeLayer& layer, int depth)
{
    const QRectF frame = layer.frame;
    if (depth > 0) {
        drawPlaceholder(ctx, QStringLiteral("nested node not supported"), frame, redPlaceholderTint());
        return;
    }
    auto cached = nodeCache.find(layer.filepath);
    if (cached == nodeCache.end()) {
        std::optional<VraxTemplate> nested;
        if (const auto resolved = VraxAssetResolution::resolveAsset(layer.filepath)) {
            if (auto parsed = VraxTemplateParser().parse(*resolved))
                nested = std::move(*parsed);
        }
        if (!nested) { // not cached: the next layer naming it tries again
            drawPlaceholder(ctx, QStringLiteral("missing node: ") + QFileInfo(layer.filepath).fileName(), frame,
                redPlaceholderTint());
            return;
        }
        cached = nodeCache.emplace(layer.filepath, std::move(*nested)).first;
    }

    // A copy, so the outer sources stay unchanged. The photo under this layer's key becomes
    // "image1" for the nested template; with no such photo, it sees the outer sources as they are.
    Sources nestedSources = sources;
    if (const auto photo = sources.constFind(layer.key); photo != sources.constEnd())
        nestedSources.insert(QStringLiteral("image1"), *photo);
    Renderer nestedRenderer{nestedSources, stampContext, nodeCache, scale};
    const auto image = nestedRenderer.renderInternal(cached->second, depth + 1);
    if (!image) {
        drawPlaceholder(ctx, QStringLiteral("node render failed"), frame, redPlaceholderTint());
        return;
    }
    // Its size in template units: the nested canvas has `scale` pixels per unit too.
    const QSizeF units = QSizeF(image->size()) / scale;
    ctx.painter.drawImage(vraxPlacement(units, frame, VraxGravity::resizeAspect), *image);
}

// Without a context or a resolved value the stamp shows its own definition: prefix "On ", key
// "day" and format "yy" give "On [day:yy]".
void Renderer::drawStamp(const VraxDrawContext& ctx, const VraxStampLayer& layer)
{
    std::optional<QString> text;
    if (stampContext)
        text = resolveStampValue(layer, *stampContext);
    if (!text) {
        QString fallback = layer.prefixString + QLatin1Char('[') + layer.key;
        if (!layer.stringFormat.isEmpty())
            fallback += QLatin1Char(':') + layer.stringFormat;
        text = fallback + QLatin1Char(']');
    }
    VraxTextDrawing::drawText(ctx, *text, VraxTextDrawing::style(layer));
}

std::expected<QImage, VraxRenderError> renderAt(
    const VraxTemplate& t, double scale, const Sources& sources, const std::optional<VraxStampContext>& stampContext)
{
    // Lives for one render, so node files are read anew by the next one.
    NodeCache nodeCache;
    Renderer renderer{sources, stampContext, nodeCache, scale};
    return renderer.renderInternal(t, 0);
}

} // namespace

std::expected<QImage, VraxRenderError> render(
    const VraxTemplate& vraxTemplate, const Sources& sources, const std::optional<VraxStampContext>& stampContext)
{
    return renderAt(vraxTemplate, 1.0, sources, stampContext);
}

// Only ever scales down: 2048 x 1024 with a limit of 512 gives 0.25 and 512 x 256 pixels. A limit
// of zero or less, or a size that isn't finite, leaves the scale at 1, and renderInternal() then
// judges the size.
std::expected<QImage, VraxRenderError> renderThumbnail(const VraxTemplate& vraxTemplate, int maxPixelSide,
    const Sources& sources, const std::optional<VraxStampContext>& stampContext)
{
    const double longer = std::max(vraxTemplate.size.width(), vraxTemplate.size.height());
    const double scale
        = maxPixelSide > 0 && std::isfinite(longer) && longer > maxPixelSide ? maxPixelSide / longer : 1.0;
    return renderAt(vraxTemplate, scale, sources, stampContext);
}

// Marks graphic files and nodes that can't be drawn; blue marks an image layer without a photo.
QColor redPlaceholderTint()
{
    static const QColor red = QColor::fromRgbF(0.85f, 0.1f, 0.1f, 1.0f);
    return red;
}

QColor bluePlaceholderTint()
{
    static const QColor blue = QColor::fromRgbF(0.1f, 0.4f, 0.95f, 1.0f);
    return blue;
}

} // namespace VraxTemplateRenderer
