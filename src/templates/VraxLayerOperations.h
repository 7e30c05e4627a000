#pragma once

#include "templates/VraxTemplate.h"
#include "templates/VraxTemplateSerializer.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>

/// The decisions behind the simple editor page's layer operations, apart
/// from any file: which layer a reorder swaps with, the next z-index and
/// slot key, the delete question, the picture refit, and the log texts.
/// Pure functions; numbers are written the same in every locale.
namespace VraxLayerOperations {

struct ZNeighbour {
    int index;
    std::int64_t zindex;
};

/// The nearest layer in z order on the side of `step` (> 0 forward, else
/// backward): the smallest z-index above the layer's own, or the largest
/// below it; the first in file order among equals. None without one or for
/// an index outside the layers.
std::optional<ZNeighbour> zNeighbour(const VraxTemplate& t, int index, int step);

/// 100 above the highest z-index, 100 for no layers; none when that would
/// not fit in 64 bits.
std::optional<std::int64_t> newLayerZindex(const VraxTemplate& t);

/// The first "imageN" (N from 1) that no image slot uses as its key yet.
QString freeImageSlotKey(const VraxTemplate& t);

/// "Delete <kind> layer — <description>?", or "Delete this layer?" without
/// a template or for an index outside it.
QString deleteDialogTitle(const VraxTemplate* t, std::optional<int> index);

/// A graphic's frame fitted to a picture of `asset` pixels: one pixel per
/// unit, shrunk (never enlarged) to fit the paper, centred where `frame` was
/// and pushed onto the paper. None when any value is not a finite number or
/// the fitted size is not positive, so nothing unusable is written.
std::optional<QRectF> refitFrame(QSizeF asset, QSizeF paper, const QRectF& frame);

/// A number with its fraction dropped (toward zero), in decimal; values out
/// of the 64-bit range or not finite are written as printf would ("nan").
QString wholeNumber(double value);

/// "updateTextbox <i>: string=y fontName=n fontSize=n color=n align=- rot=-".
QString textboxEditLine(int index, const VraxTemplateSerializer::TextboxEdits& edits);
/// "updateStamp <i>: key=- format=- prefix=n hideExt=- hideNum=- font=- size=- align=- rot=-".
QString stampEditLine(int index, const VraxTemplateSerializer::StampEdits& edits);

} // namespace VraxLayerOperations
