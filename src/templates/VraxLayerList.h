#pragma once

#include "templates/VraxTemplate.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <vector>

/// The figures and order of the layer list. Layers are named by their index
/// in the template's layer list (file order), never by their place on screen.
/// Every number is written the same in every locale.
namespace VraxLayerList {

/// Layer indexes topmost first: descending z-index, equal ones in file order.
std::vector<int> displayOrder(const VraxTemplate& vraxTemplate);

/// `pixels` / `dpi` as "%.2f" with trailing zeros (and a bare point) dropped,
/// then the inch mark: 2550 at 300 gives 8.5", 299 gives 1", 3000 gives 10".
QString inches(double pixels, double dpi);

/// The value truncated toward zero, in decimal; values that are not finite
/// or do not fit a 64-bit integer are written as printf's "%.0f" would.
QString wholeNumber(double value);
/// A frame's number as the file gets it (vraxWholeNumber: halves away from
/// zero), so the list never shows one less than what is saved; otherwise as
/// wholeNumber.
QString frameNumber(double value);

/// "W × H px  (w" × h")" of the paper.
QString paperSizeText(const QSizeF& paper, double dpi);
/// "X, Y px  (x", y")" of the frame's smallest corner.
QString originText(const QRectF& frame, double dpi);
/// "W × H px  (w" × h")" of the frame's size taken as non-negative.
QString frameSizeText(const QRectF& frame, double dpi);

/// Whether some layer lies strictly above (below) the layer at `index`;
/// false for an index outside the list.
bool canMoveForward(const VraxTemplate& vraxTemplate, int index);
bool canMoveBackward(const VraxTemplate& vraxTemplate, int index);

} // namespace VraxLayerList
