#pragma once

#include "compositing/BackgroundRemoverError.h"
#include "compositing/SegmentationModel.h"

#include <QByteArray>
#include <QImage>

#include <expected>

/// Cuts the subject (people, and what they hold) out of a photo with the
/// person segmentation network. Every call blocks for the network and the
/// pixel work (tens of milliseconds, a few hundred for 24 megapixels) and may
/// run on any thread, several at once: callers run it on a background job
/// queue (foundation/async), never on the GUI thread. The network is loaded
/// once per model file and then shared.
namespace BackgroundRemover {

/// The photo with everything outside the subject fully transparent, same
/// pixel size, ARGB32 premultiplied; subject pixels keep their colour. The
/// photo is taken as it stands: decode it upright first (PlatformImage::from,
/// or the overload below). Fails with noCGImage for a null image,
/// noMaskGenerated when nothing in it is a subject or the model at
/// `modelPath` is missing or unusable (the reason says which), renderFailed
/// when the result cannot be allocated.
std::expected<QImage, BackgroundRemoverError> removeBackground(
    const QImage& photo, const QString& modelPath = SegmentationModel::defaultPath());

/// The same for encoded photo bytes (JPEG, PNG, HEIC, ...), decoded with their
/// EXIF orientation applied, so the network sees the subject upright and the
/// cut-out matches the photo as it is shown. Bytes that are no image: noCGImage.
std::expected<QImage, BackgroundRemoverError> removeBackground(
    const QByteArray& photoData, const QString& modelPath = SegmentationModel::defaultPath());

/// The subject mask alone, Grayscale8 at the photo's size (255 = subject),
/// with the same failures.
std::expected<QImage, BackgroundRemoverError> mask(
    const QImage& photo, const QString& modelPath = SegmentationModel::defaultPath());

} // namespace BackgroundRemover
