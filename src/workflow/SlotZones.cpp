/*
 * Finds the template slot under a point of the preview and writes the same geometry as log lines.
 * Slot frames are in canvas units: the canvas is fitted into the view to give one target
 * rectangle, and each frame is scaled into it. The hit test walks the placed slots from the
 * highest z-index down and stops at the first that holds the point. The log lines use the same fit
 * and mapping, so they show the rectangles the hit test compares. Results are worked out from the
 * arguments on each call, with nothing cached.
 */
#include "workflow/SlotZones.h"

#include <algorithm>
#include <cmath>

VraxSlotZone::VraxSlotZone(QString key, QRectF frame, std::int64_t zindex)
    : id(QUuid::createUuid())
    , key(std::move(key))
    , frame(frame)
    , zindex(zindex)
{
}

std::vector<VraxSlotZone> slotZones(const VraxTemplate& vraxTemplate)
{
    std::vector<VraxSlotZone> zones;
    for (const VraxLayer& layer : vraxTemplate.layers) {
        if (const auto* image = layer.as<VraxImageLayer>())
            zones.emplace_back(image->key, image->frame, image->zindex);
        else if (const auto* node = layer.as<VraxNodeLayer>())
            zones.emplace_back(node->key, node->frame, node->zindex);
    }
    // Stability decides hits: where two zones with the same z-index overlap, the layer listed
    // first gets the drop.
    std::stable_sort(zones.begin(), zones.end(), [](const auto& a, const auto& b) { return a.zindex > b.zindex; });
    return zones;
}

QRectF scaledImageRect(QSizeF canvasSize, QSizeF viewSize)
{
    const qreal cw = canvasSize.width();
    const qreal ch = canvasSize.height();
    // Written as a negated test so that a NaN size is turned away along with zero and negative
    // ones.
    if (!(cw > 0 && ch > 0))
        return {};
    // The tighter side sets the scale. A 1200x1800 canvas in a 600x600 view gets min(0.5, 0.333),
    // so it becomes 400x600 at x = 100.
    const qreal s = std::min(viewSize.width() / cw, viewSize.height() / ch);
    const qreal w = cw * s;
    const qreal h = ch * s;
    return {(viewSize.width() - w) / 2, 0, w, h};
}

QRectF mapRect(const QRectF& rect, QSizeF canvasSize, const QRectF& target)
{
    const qreal cw = canvasSize.width();
    const qreal ch = canvasSize.height();
    if (!(cw > 0 && ch > 0))
        return {};
    const qreal sx = std::abs(target.width()) / cw;
    const qreal sy = std::abs(target.height()) / ch;
    // With a 1200x1800 canvas and the target (100, 0, 400, 600), the frame (300, 900, 600, 450)
    // lands at (200, 300, 200, 150). A negative width still extends to the right of the stored x;
    // the origin is not moved as normalizing would do.
    return {target.x() + rect.x() * sx, target.y() + rect.y() * sy, std::abs(rect.width()) * sx,
        std::abs(rect.height()) * sy};
}

bool containsPoint(const QRectF& rect, QPointF point)
{
    const QRectF r = rect.normalized();
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    return point.x() >= r.left() && point.x() < r.right() && point.y() >= r.top() && point.y() < r.bottom();
}

namespace SlotPreviewGeometry {

QRectF templateRect(QSizeF canvasSize, QSizeF viewSize)
{
    const qreal inset = kCardPadding + kCardMargin;
    // The inset is 20 on each side, so a view under 40 wide or high would go negative; clamped to
    // 0, it yields a null fit and no rectangle.
    const QSizeF inner(
        std::max<qreal>(0, viewSize.width() - 2 * inset), std::max<qreal>(0, viewSize.height() - 2 * inset));
    const QRectF fitted = scaledImageRect(canvasSize, inner);
    if (fitted.isNull())
        return {};
    // In a 640x640 view a 1200x1800 canvas is fitted to (100, 0, 400, 600) and moved to (120, 20,
    // 400, 600).
    return fitted.translated(inset, inset);
}

QRectF cardRect(QSizeF canvasSize, QSizeF viewSize)
{
    const QRectF inner = templateRect(canvasSize, viewSize);
    if (inner.isNull())
        return {};
    return inner.adjusted(-kCardMargin, -kCardMargin, kCardMargin, kCardMargin);
}

} // namespace SlotPreviewGeometry

std::vector<PlacedSlot> placedSlots(const VraxTemplate& vraxTemplate, QSizeF viewSize)
{
    // When nothing can be fitted the target is null, so the slots are placed with no extent and no
    // point hits them.
    const QRectF target = SlotPreviewGeometry::templateRect(vraxTemplate.size, viewSize);
    std::vector<PlacedSlot> placed;
    for (const VraxSlotZone& zone : slotZones(vraxTemplate))
        placed.push_back({zone.key, mapRect(zone.frame, vraxTemplate.size, target), zone.zindex});
    return placed;
}

std::optional<QString> resolveSlot(const std::optional<VraxTemplate>& vraxTemplate, QSizeF viewSize, QPointF point)
{
    if (!vraxTemplate)
        return std::nullopt;
    for (const PlacedSlot& slot : placedSlots(*vraxTemplate, viewSize))
        if (containsPoint(slot.rect, point))
            return slot.key;
    return std::nullopt;
}

namespace {

QString number(qreal value)
{
    // The shortest fixed form that reads back as the same value, at least one fractional digit.
    for (int decimals = 1; decimals <= 17; ++decimals) {
        // 120 gives "120.0" and 0.125 gives "0.125".
        const QString candidate = QString::number(value, 'f', decimals);
        if (candidate.toDouble() == value)
            return candidate;
    }
    // Reached by values too small for 17 decimals and by NaN, which never equals itself.
    return QString::number(value, 'g', 17);
}

} // namespace

QString geometryText(QPointF point)
{
    return QStringLiteral("(%1, %2)").arg(number(point.x()), number(point.y()));
}

QString geometryText(QSizeF size)
{
    return QStringLiteral("(%1, %2)").arg(number(size.width()), number(size.height()));
}

QString geometryText(const QRectF& rect)
{
    return QStringLiteral("(%1, %2, %3, %4)")
        .arg(number(rect.x()), number(rect.y()), number(rect.width()), number(rect.height()));
}

QStringList hitZoneLines(const std::optional<VraxTemplate>& vraxTemplate, QSizeF viewSize, QPointF point)
{
    if (!vraxTemplate)
        return {QStringLiteral("hit-zones: no template")};
    const QRectF target = SlotPreviewGeometry::templateRect(vraxTemplate->size, viewSize);
    QStringList lines{QStringLiteral("hit-zones: viewSize=%1, imgRect=%2, point=%3")
                          .arg(geometryText(viewSize), geometryText(target), geometryText(point))};
    // Zones are listed in hit order, so the first line whose display rectangle holds the point
    // names the slot that a drop there resolves to.
    for (const VraxSlotZone& zone : slotZones(*vraxTemplate))
        lines.append(QStringLiteral("  \u00B7 %1 (zindex=%2) canvas=%3 \u2192 display=%4")
                         .arg(loggableText(zone.key))
                         .arg(zone.zindex)
                         .arg(geometryText(zone.frame), geometryText(mapRect(zone.frame, vraxTemplate->size, target))));
    return lines;
}

QString loggableText(const QString& text)
{
    constexpr qsizetype kLimit = 64;
    QString out;
    for (const QChar c : text.left(kLimit)) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    // The limit counts characters of the input, before escaping, so the output can be longer than
    // 64. A text of 70 ends in "[+6]".
    if (text.size() > kLimit)
        out += QStringLiteral("[+%1]").arg(text.size() - kLimit);
    return out;
}
