#pragma once

#include <QtGlobal>

#include <limits>

/// Where the photo grid puts its columns. Lengths are in pixels.
namespace PhotoGridLayout {

struct Columns {
    /// How many columns; at least 1.
    qint64 count = 1;
    /// The width of each column.
    double cellWidth = 0;
    /// The columns with the gaps between them.
    double gridWidth = 0;
};

/// As many columns of at least `minimumCellSize` as fit in `width`, never
/// more than there are items (at least one), sharing the width: one photo
/// takes the whole area. A cell is no wider than `maximumCellWidth` (the
/// widest whose row still fits the height in view) unless that is below the
/// minimum; a grid narrower than `width` is centred by its owner.
Columns adaptive(double width, double minimumCellSize, double cellSpacing, qint64 itemCount,
    double maximumCellWidth = std::numeric_limits<double>::infinity());

/// The bounded layout: the count taken from the width and the minimum, never
/// more than there are items; cells capped at `maximumCellSize`. A width that
/// is no finite number or a minimum plus spacing that is not positive give
/// one column.
Columns clamped(
    double availableWidth, double maximumCellSize, double minimumCellSize, double cellSpacing, qint64 itemCount);

} // namespace PhotoGridLayout
