#pragma once

#include "foundation/RawTextEnum.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>

/// The kinds of layer the simple editor adds, in the order of its Add menu.
enum class AddLayerKind : std::uint8_t { graphic, imageSlot, text, stamp };

/// Raw texts are the case names; the display name is the Add menu's entry.
template <>
struct RawTextCases<AddLayerKind> {
    static constexpr std::array<RawTextCase<AddLayerKind>, 4> cases{{
        {AddLayerKind::graphic, "graphic", "Graphic"},
        {AddLayerKind::imageSlot, "imageSlot", "Image Slot"},
        {AddLayerKind::text, "text", "Text"},
        {AddLayerKind::stamp, "stamp", "Stamp"},
    }};
};

/// The Add menu's entry text: "Graphic", "Image Slot", "Text", "Stamp".
QString menuTitle(AddLayerKind kind);
/// The symbol name of the entry's icon (see symbolIcon).
QString menuSymbol(AddLayerKind kind);
/// The lower-case word log lines use: "graphic", "image slot", "text", "stamp".
QString label(AddLayerKind kind);
/// A new layer's frame, centred on `paper`: a square of 0.4 × the shorter side
/// for pictures, a strip 0.6 × the width and at most 120 high for texts.
QRectF defaultFrame(AddLayerKind kind, const QSizeF& paper);
