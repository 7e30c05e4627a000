#pragma once

#include "templates/VraxTemplate.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <cstdint>
#include <optional>
#include <vector>

/// One photo slot of a template as a drop target.
struct VraxSlotZone {
    VraxSlotZone(QString key, QRectF frame, std::int64_t zindex);

    QUuid id; ///< new on every construction
    QString key;
    QRectF frame; ///< canvas units, origin top-left, y downwards
    std::int64_t zindex;
};

/// The template's image and node slots, highest z-index first; equal ones in file order.
std::vector<VraxSlotZone> slotZones(const VraxTemplate& vraxTemplate);

/// The canvas fitted into `viewSize`: centred across, at the top; zero for an empty canvas.
QRectF scaledImageRect(QSizeF canvasSize, QSizeF viewSize);

/// A canvas rectangle placed in `target`; origins as stored, extents taken absolute.
QRectF mapRect(const QRectF& rect, QSizeF canvasSize, const QRectF& target);

/// Half-open containment: the right and bottom edges lie outside, an empty rectangle holds nothing.
bool containsPoint(const QRectF& rect, QPointF point);

/// Where the template preview draws the template in its area, and so where
/// its slots are outlined and hit: the area less the card's padding and
/// margin, the canvas fitted inside at the top. Drawing, outlines and drops
/// all use this one rectangle, so a drop lands on the slot the operator sees.
namespace SlotPreviewGeometry {
inline constexpr qreal kCardPadding = 12;
inline constexpr qreal kCardMargin = 8;
QRectF templateRect(QSizeF canvasSize, QSizeF viewSize);
/// The card around the template: `templateRect` grown by the margin.
QRectF cardRect(QSizeF canvasSize, QSizeF viewSize);
} // namespace SlotPreviewGeometry

/// One slot as the preview places it.
struct PlacedSlot {
    QString key;
    QRectF rect; ///< view points
    std::int64_t zindex;
};

/// Every slot zone of the template mapped into the preview's template rectangle, in zone order.
std::vector<PlacedSlot> placedSlots(const VraxTemplate& vraxTemplate, QSizeF viewSize);

/// The key of the slot under `point` (view points): the first zone, highest
/// z-index first, whose placed rectangle holds it; none without a template.
std::optional<QString> resolveSlot(const std::optional<VraxTemplate>& vraxTemplate, QSizeF viewSize, QPointF point);

/// The lines that describe the hit zones for the log.
QStringList hitZoneLines(const std::optional<VraxTemplate>& vraxTemplate, QSizeF viewSize, QPointF point);

/// Geometry as the log writes it: "(120.0, 45.5)", "(x, y, w, h)".
QString geometryText(QPointF point);
QString geometryText(QSizeF size);
QString geometryText(const QRectF& rect);

/// Text from outside (a dropped payload) made fit for one log line: control
/// characters escaped and at most 64 characters kept.
QString loggableText(const QString& text);
