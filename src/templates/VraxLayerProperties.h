#pragma once

#include "templates/VraxGravity.h"
#include "templates/VraxLayer.h"

#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

/// The texts the layer editor's inspector shows for the paper and for each
/// layer. Numbers are written the same in every locale.
namespace VraxLayerProperties {

/// The system icon, the type name and the one-line summary of a layer.
QString symbolName(const VraxLayer& layer);
QString typeLabel(const VraxLayer& layer);
QString shortSummary(const VraxLayer& layer);
QString gravityLabel(VraxGravity gravity);
/// The part after the last "/", a trailing "/" ignored.
QString lastPathComponent(const QString& path);

/// `value` truncated toward zero, in plain decimal; "—" when it is not a
/// finite number within the range of a 64-bit integer.
QString wholeNumber(double value);
/// A frame's number as the file gets it (vraxWholeNumber: halves away from
/// zero), so the inspector never shows one less than what is saved; "—" as
/// wholeNumber.
QString frameNumber(double value);
/// A length in template units as inches at `dpi`: two decimals, trailing
/// zeros and then a bare point removed, and a straight double quote.
QString inches(double points, double dpi);
/// "1.500 (landscape)", "0.667 (portrait)"; "—" without a positive size.
QString aspectRatioString(const QSizeF& paper);

/// "x: 10  y: 0 pt" and "W × H pt" of a frame, with their inch lines.
QString originLine(const QRectF& frame);
QString originInchesLine(const QRectF& frame, double dpi);
QString sizeLine(const QRectF& frame);
QString sizeInchesLine(const QRectF& frame, double dpi);
/// "orig: X,Y  W×H" of a layer's own frame.
QString originalFrameLine(const QRectF& frame);
/// "z" and the z-index.
QString zBadge(std::int64_t zindex);
/// "1 unsaved edit", "3 unsaved edits".
QString editCountText(int count);
/// "600 × 900 pt" and "2\" × 3\" @ 300 dpi".
QString paperPointsLine(const QSizeF& paper);
QString paperInchesLine(const QSizeF& paper, double dpi);

/// One labelled row of a layer's properties; a swatch row shows `color`.
struct Row {
    QString title;
    QString value;
    std::optional<QColor> swatch = std::nullopt;
};
/// The rows of the layer's kind, in order, only those that apply.
std::vector<Row> kindRows(const VraxLayer& layer);

} // namespace VraxLayerProperties
