#pragma once

#include "presentation/PhotoGridModel.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/photogrid/PhotoGrid.h"

namespace bench {

/// Every cell of the capture screen's grid in view has its thumbnail.
inline bool thumbnailsInView(CaptureScreen& screen)
{
    const auto rows = screen.photoGrid()->visibleRows();
    if (!rows)
        return false;
    for (int row = rows->first; row <= rows->second; ++row) {
        if (!screen.gridModel()->data(screen.gridModel()->index(row), PhotoGridModel::ThumbnailRole).isValid())
            return false;
    }
    return true;
}

} // namespace bench
