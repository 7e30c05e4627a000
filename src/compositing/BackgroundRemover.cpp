/*
 * Finds the subject of a photo with three networks and makes everything else transparent. `decide`
 * runs the networks on a reduced copy and returns a small grey region; `cutOut` and `mask` apply
 * such a region at the full size of the photo they are given. `removeBackground` chains the two
 * steps, and the first failure ends the chain and is returned to the caller. QImage buffers are
 * wrapped as OpenCV matrices, so each image must outlive the matrix that looks into it.
 */
#include "compositing/BackgroundRemover.h"

#include "compositing/PersonDetector.h"
#include "compositing/SegmentationImage.h"
#include "compositing/SubjectEdge.h"
#include "compositing/SubjectMatte.h"
#include "foundation/PlatformImage.h"

#include <QColorSpace>

#include <utility>

namespace BackgroundRemover {

namespace {

std::unexpected<BackgroundRemoverError> failure(RemovalError error, QString reason = {})
{
    return std::unexpected(BackgroundRemoverError{error, std::move(reason)});
}

// The photo's pixels as the edge reads them: opaque or premultiplied.
QImage edgePixels(QImage photo)
{
    // Both formats pass through without a copy, which leaves `cutOut` able to see whether the
    // caller still shares the pixels.
    if (photo.format() == QImage::Format_RGB32 || photo.format() == QImage::Format_ARGB32_Premultiplied)
        return photo;
    return photo.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// The region's matrix when it fits a photo of `size` (its aspect, within a pixel of the region's).
std::optional<cv::Mat> regionFor(const QImage& region, QSize size)
{
    // The null test also keeps the division below from a zero width.
    if (region.isNull() || region.format() != QImage::Format_Grayscale8 || size.isEmpty())
        return std::nullopt;
    const double scale = static_cast<double>(size.width()) / region.width();
    // The tolerance is one region pixel measured in photo pixels, and at least one photo pixel. A
    // 1500x1000 region on a 6000x4000 photo has scale 4: a height of 4003 would still fit, 4005
    // would not.
    if (std::abs(region.height() * scale - size.height()) > std::max(1.0, scale))
        return std::nullopt;
    return SegmentationImage::wrap(region);
}

} // namespace

std::expected<QImage, BackgroundRemoverError> decide(const QImage& photo, const QString& modelPath)
{
    if (photo.isNull())
        return failure(RemovalError::noImage);
    // All three networks are fetched before any pixel is converted, so a missing one fails without
    // that work.
    const auto model = SegmentationModel::shared(modelPath);
    if (!model)
        return failure(RemovalError::modelUnavailable, model.error());
    const auto pose = SegmentationModel::shared(SegmentationModel::posePathBeside(modelPath));
    if (!pose)
        return failure(RemovalError::modelUnavailable, pose.error());
    const auto detector = PersonDetector::shared(PersonDetector::pathBeside(modelPath));
    if (!detector)
        return failure(RemovalError::modelUnavailable, detector.error());
    const QImage pixels = SegmentationImage::bgra(photo);
    if (pixels.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the photo's pixels"));
    const cv::Mat mid = SubjectMatte::midCopy(SegmentationImage::wrap(pixels));
    const cv::Mat region = SubjectMatte::region(SubjectMatte::probability(**model, **pose, **detector, mid));
    if (!SubjectMatte::hasSubject(region))
        return failure(RemovalError::noMaskGenerated, QStringLiteral("no subject found in the photo"));
    QImage decided(region.cols, region.rows, QImage::Format_Grayscale8);
    if (decided.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the subject's region"));
    // `copyTo` writes into the image only because size and type already match; otherwise OpenCV
    // would allocate a new buffer and `decided` would stay unfilled.
    cv::Mat into = SegmentationImage::wrap(decided);
    region.copyTo(into);
    return decided;
}

std::expected<QImage, BackgroundRemoverError> cutOut(QImage photo, const QImage& region)
{
    const std::optional<cv::Mat> decided = regionFor(region, photo.size());
    if (photo.isNull() || !decided)
        return failure(RemovalError::noImage, QStringLiteral("no photo, or a region decided on another photo"));
    // Read before the photo is moved from; both paths below put it on the result.
    const QColorSpace colorSpace = photo.colorSpace();
    // A photo handed over whole (the only reference to it) is cut out in its
    // own pixels: at 24 MP no second picture of 96 MB.
    QImage pixels = edgePixels(std::move(photo));
    if (pixels.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the cut-out"));
    // Shared pixels mean that someone else still holds the photo, so they must not be written to.
    // A converted photo has a fresh buffer and takes the in-place path even when the caller kept
    // the original.
    if (!pixels.isDetached()) {
        // The caller keeps the photo: the cut-out is written into a picture
        // of its own straight from the photo's pixels, not into a copy of
        // them first (a pass over 96 MB the cut-out then writes again).
        QImage into(pixels.size(), QImage::Format_ARGB32_Premultiplied);
        if (into.isNull())
            return failure(RemovalError::renderFailed, QStringLiteral("no memory for the cut-out"));
        // A new QImage carries none of the photo's metadata, so resolution, offset, pixel ratio
        // and texts are copied by hand.
        into.setDotsPerMeterX(pixels.dotsPerMeterX());
        into.setDotsPerMeterY(pixels.dotsPerMeterY());
        into.setOffset(pixels.offset());
        into.setDevicePixelRatio(pixels.devicePixelRatio());
        for (const QString& key : pixels.textKeys())
            into.setText(key, pixels.text(key));
        cv::Mat out = SegmentationImage::wrap(into);
        // Const access matters: asking a shared QImage for writable pixels makes it copy them all
        // first, the very pass this branch avoids.
        SubjectEdge::cutOut(SegmentationImage::wrap(std::as_const(pixels)), *decided, out);
        into.setColorSpace(colorSpace);
        return into;
    }
    // Even a sole reference can need a copy here, when the image stands on read-only memory; null
    // means that copy found no room.
    if (pixels.bits() == nullptr)
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the cut-out"));
    cv::Mat in = SegmentationImage::wrap(pixels);
    // Source and target are the same matrix, so the photo's pixels are overwritten as the edge is
    // made.
    SubjectEdge::cutOut(in, *decided, in);
    // An RGB32 photo ignores its alpha byte. Relabelling it makes the alpha just written count,
    // without converting a pixel; on a photo already premultiplied it changes nothing.
    if (!pixels.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied))
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the cut-out"));
    pixels.setColorSpace(colorSpace);
    return pixels;
}

std::expected<QImage, BackgroundRemoverError> mask(const QImage& photo, const QString& modelPath)
{
    const auto region = decide(photo, modelPath);
    if (!region)
        return std::unexpected(region.error());
    const QImage pixels = SegmentationImage::bgra(photo);
    // At the photo's size, not the region's: the edge step brings the small region up to it. A
    // null photo has already failed in `decide`.
    QImage full(photo.size(), QImage::Format_Grayscale8);
    if (pixels.isNull() || full.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the mask"));
    cv::Mat out = SegmentationImage::wrap(full);
    SubjectEdge::alpha(SegmentationImage::wrap(pixels), SegmentationImage::wrap(*region), out);
    return full;
}

std::expected<QImage, BackgroundRemoverError> removeBackground(const QImage& photo, const QString& modelPath)
{
    const auto region = decide(photo, modelPath);
    if (!region)
        return std::unexpected(region.error());
    // Passes a copy that shares the caller's pixels, so the caller's photo is left unchanged.
    return cutOut(photo, *region);
}

std::expected<QImage, BackgroundRemoverError> removeBackground(const QByteArray& photoData, const QString& modelPath)
{
    const std::optional<QImage> photo = PlatformImage::from(photoData);
    if (!photo)
        return failure(RemovalError::noImage, QStringLiteral("the data is no readable image"));
    return removeBackground(*photo, modelPath);
}

} // namespace BackgroundRemover
