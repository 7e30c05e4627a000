#pragma once

// Reading, in the pixels, what the template preview paints on its slots while
// a photo is dragged over it.

#include "support/TestImages.h"
#include "workflow/SlotZones.h"

#include <QColor>
#include <QImage>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace capturetest {

/// A slot as drawn for a drag: nothing, the outline with the key's label, or
/// the label in the full accent where the drop would land.
enum class SlotMark { none, outlined, targeted };

/// The slot's key label, just inside its left edge where no letter is.
inline QColor slotLabelPixel(QWidget& preview, const PlacedSlot& slot)
{
    const QImage shot = preview.grab().toImage();
    return shot.pixelColor((slot.rect.topLeft() + QPointF(4, 7)).toPoint() * shot.devicePixelRatio());
}

/// The targeted label is the accent, whatever lies under it.
inline bool isTargeted(QWidget& preview, const PlacedSlot& slot)
{
    return testimages::near(slotLabelPixel(preview, slot), preview.palette().color(QPalette::Highlight), 16);
}

/// For a slot whose picture is one colour at its top-left corner: the label
/// read against what each mark would make of the picture just below it (the
/// label's fill is the accent on the target, black at 75 % on the others).
inline SlotMark slotMark(QWidget& preview, const PlacedSlot& slot)
{
    const QImage shot = preview.grab().toImage();
    const QColor ground = shot.pixelColor((slot.rect.topLeft() + QPointF(4, 28)).toPoint() * shot.devicePixelRatio());
    const QColor accent = preview.palette().color(QPalette::Highlight);
    const QColor darkened = QColor::fromRgbF(0.25f * ground.redF(), 0.25f * ground.greenF(), 0.25f * ground.blueF());
    const QColor label = slotLabelPixel(preview, slot);
    const auto distance = [&](const QColor& c) {
        return std::abs(c.red() - label.red()) + std::abs(c.green() - label.green())
            + std::abs(c.blue() - label.blue());
    };
    const std::array<int, 3> distances{distance(ground), distance(darkened), distance(accent)};
    return SlotMark(std::ranges::min_element(distances) - distances.begin());
}

} // namespace capturetest
