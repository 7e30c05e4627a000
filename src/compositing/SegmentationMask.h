#pragma once

#include <QImage>

/// A photo and its subject's mask made into the cut-out. Stateless; any thread.
namespace SegmentationMask {

/// The photo with the mask as its alpha (ARGB32 premultiplied): kept where the
/// mask is 255, fully transparent where it is 0, in proportion between; a
/// photo with its own alpha keeps it where the mask is 255. `mask` has the
/// photo's size. A null image when it cannot be allocated.
QImage cutOut(const QImage& photo, const QImage& mask);

} // namespace SegmentationMask
