/*
 * Gives each kind of layer its menu entry, icon name, log word and starting frame, by plain
 * lookups that keep no state.
 */
#include "templates/VraxAddLayerKind.h"

#include <algorithm>

QString menuTitle(AddLayerKind kind)
{
    return displayName(kind);
}

QString menuSymbol(AddLayerKind kind)
{
    switch (kind) {
    case AddLayerKind::graphic: return QStringLiteral("photo.fill");
    case AddLayerKind::imageSlot: return QStringLiteral("rectangle.dashed");
    case AddLayerKind::text: return QStringLiteral("textformat");
    case AddLayerKind::stamp: return QStringLiteral("calendar.badge.clock");
    }
    // Reached only by a value outside the enumerators; the switch has no default, so compilers can
    // warn when a new kind is not handled.
    return {};
}

QString label(AddLayerKind kind)
{
    switch (kind) {
    case AddLayerKind::graphic: return QStringLiteral("graphic");
    case AddLayerKind::imageSlot: return QStringLiteral("image slot");
    case AddLayerKind::text: return QStringLiteral("text");
    case AddLayerKind::stamp: return QStringLiteral("stamp");
    }
    return {};
}

QRectF defaultFrame(AddLayerKind kind, const QSizeF& paper)
{
    const double w = paper.width();
    const double h = paper.height();
    switch (kind) {
    case AddLayerKind::graphic:
    case AddLayerKind::imageSlot: {
        // On 1000 x 1500 paper the side is 400 and the square starts at (300, 550).
        const double side = 0.4 * std::min(w, h);
        return {(w - side) / 2, (h - side) / 2, side, side};
    }
    case AddLayerKind::text:
    case AddLayerKind::stamp: {
        const double width = 0.6 * w;
        // The cap takes over above a paper height of 1500: 1200 x 1800 would give 144, so the
        // strip is 720 x 120 at (240, 840).
        const double height = std::min(0.08 * h, 120.0);
        return {(w - width) / 2, (h - height) / 2, width, height};
    }
    }
    return {};
}
