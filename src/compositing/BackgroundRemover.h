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
///
/// The cut-out is made in two steps: `decide` finds which parts of the photo
/// are the subject (the networks, on a copy of about 1.5 megapixels), `cutOut`
/// makes the soft edge and the transparent rest at the size of the copy it is
/// given. A decision holds for every copy of the same photo, so a preview and
/// the saved picture made from one decision show the same subject.
namespace BackgroundRemover {

/// Which parts of `photo` are the subject: Grayscale8 at the networks' working
/// size (the photo's aspect, 255 = subject). The photo is taken as it stands:
/// decode it upright first. Fails with noImage for a null image,
/// noMaskGenerated when no person is in it, modelUnavailable when a network
/// of the model at `modelPath` is missing or unusable (the reason says which).
std::expected<QImage, BackgroundRemoverError> decide(
    const QImage& photo, const QString& modelPath = SegmentationModel::defaultPath());

/// `photo` (any copy of the photo `region` was decided on, of its aspect) with
/// everything outside the subject fully transparent, ARGB32 premultiplied at
/// the copy's size: solid inside, a soft alpha in a band round the outline
/// with the subject's own colours there (none of the old background left in
/// them). A photo handed over as the only reference to its pixels (moved in)
/// is cut out in them, without a second picture of its size. Fails with
/// noImage for a null photo or region, renderFailed when the result cannot
/// be allocated.
std::expected<QImage, BackgroundRemoverError> cutOut(QImage photo, const QImage& region);

/// Both steps on one photo: same pixel size, ARGB32 premultiplied, with the
/// failures of either.
std::expected<QImage, BackgroundRemoverError> removeBackground(
    const QImage& photo, const QString& modelPath = SegmentationModel::defaultPath());

/// The same for encoded photo bytes (JPEG, PNG, HEIC, ...), decoded with their
/// EXIF orientation applied, so the network sees the subject upright and the
/// cut-out matches the photo as it is shown. Bytes that are no image: noImage.
std::expected<QImage, BackgroundRemoverError> removeBackground(
    const QByteArray& photoData, const QString& modelPath = SegmentationModel::defaultPath());

/// The subject's alpha alone, Grayscale8 at the photo's size (255 = subject),
/// with the same failures.
std::expected<QImage, BackgroundRemoverError> mask(
    const QImage& photo, const QString& modelPath = SegmentationModel::defaultPath());

} // namespace BackgroundRemover
