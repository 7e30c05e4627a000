#include "presentation/PhotoGridLayout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace PhotoGridLayout {

namespace {

// The column count that fits, or none when the quotient is no usable number.
qint64 fittingCount(double width, double minimumCellSize, double cellSpacing)
{
    const double step = minimumCellSize + cellSpacing;
    if (!(step > 0) || !std::isfinite(width))
        return 1;
    const double q = (width + cellSpacing) / step;
    if (!std::isfinite(q) || q >= double(std::numeric_limits<qint64>::max()))
        return 1;
    return std::max<qint64>(qint64(q), 1); // truncated toward zero
}

} // namespace

Columns adaptive(double width, double minimumCellSize, double cellSpacing, qint64 itemCount, double maximumCellWidth)
{
    const qint64 n = std::min(fittingCount(width, minimumCellSize, cellSpacing), std::max<qint64>(itemCount, 1));
    const double share = std::max(0.0, (width - double(n - 1) * cellSpacing) / double(n));
    // The height in view caps a cell, but never below the minimum the count was taken from.
    const double cap = std::max(maximumCellWidth, minimumCellSize);
    const double cell = std::isnan(cap) ? share : std::min(share, cap);
    return {n, cell, double(n) * cell + double(n - 1) * cellSpacing};
}

Columns clamped(
    double availableWidth, double maximumCellSize, double minimumCellSize, double cellSpacing, qint64 itemCount)
{
    const qint64 byWidth = fittingCount(availableWidth, minimumCellSize, cellSpacing);
    const qint64 n = std::min(byWidth, std::max<qint64>(itemCount, 1));
    const double raw = (availableWidth - double(n - 1) * cellSpacing) / double(n);
    const double cell = std::min(maximumCellSize, raw);
    return {n, cell, double(n) * cell + double(std::max<qint64>(n - 1, 0)) * cellSpacing};
}

} // namespace PhotoGridLayout
