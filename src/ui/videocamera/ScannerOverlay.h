#pragma once

#include <QImage>
#include <QSize>

/// The scanner's overlay artwork ("overlayVertical", "overlayHorizontal"):
/// the area outside a centred square window dimmed, with corner marks.
namespace ScannerOverlay {

QImage image(QSize size, bool portrait);

} // namespace ScannerOverlay
