#pragma once

#include <QImage>
#include <QSize>

#include <vector>

/// The steps between the network's coarse probabilities and a cut-out at the
/// photo's size. Stateless; any thread.
namespace SegmentationMask {

/// Fewer mask pixels than this at probability 0.5 or more is no subject: the
/// network leaves specks of a few pixels on busy person-free textures.
inline constexpr int kMinSubjectPixels = 64;

/// Whether the probabilities (SegmentationModel::kSize squared) show a subject.
bool hasSubject(const std::vector<float>& probabilities);

/// The probabilities as a Grayscale8 mask of `size` (255 = subject). The mask
/// is smoothed at the network's size before it is enlarged, so that an edge
/// of a 24-megapixel photo follows a smooth line instead of the network's
/// 256-pixel grid. A null image when it cannot be allocated.
QImage photoMask(const std::vector<float>& probabilities, QSize size);

/// The photo with the mask as its alpha (ARGB32 premultiplied): kept where the
/// mask is 255, fully transparent where it is 0, in proportion between; a
/// photo with its own alpha keeps it where the mask is 255. `mask` has the
/// photo's size. A null image when it cannot be allocated.
QImage cutOut(const QImage& photo, const QImage& mask);

} // namespace SegmentationMask
