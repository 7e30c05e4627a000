#include "compositing/BackgroundRemover.h"

#include "compositing/PersonDetector.h"
#include "compositing/SegmentationImage.h"
#include "compositing/SegmentationMask.h"
#include "compositing/SubjectMatte.h"
#include "foundation/PlatformImage.h"

namespace BackgroundRemover {

namespace {

std::unexpected<BackgroundRemoverError> failure(RemovalError error, QString reason = {})
{
    return std::unexpected(BackgroundRemoverError{error, std::move(reason)});
}

} // namespace

std::expected<QImage, BackgroundRemoverError> mask(const QImage& photo, const QString& modelPath)
{
    if (photo.isNull())
        return failure(RemovalError::noCGImage);
    const auto model = SegmentationModel::shared(modelPath);
    if (!model)
        return failure(RemovalError::noMaskGenerated, model.error());
    const QImage pixels = SegmentationImage::bgra(photo);
    if (pixels.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the photo's pixels"));
    const auto pose = SegmentationModel::shared(SegmentationModel::posePathBeside(modelPath));
    if (!pose)
        return failure(RemovalError::noMaskGenerated, pose.error());
    const auto detector = PersonDetector::shared(PersonDetector::pathBeside(modelPath));
    if (!detector)
        return failure(RemovalError::noMaskGenerated, detector.error());
    const cv::Mat bgra = SegmentationImage::wrap(pixels);
    const cv::Mat mid = SubjectMatte::midCopy(bgra);
    const cv::Mat region = SubjectMatte::region(SubjectMatte::probability(**model, **pose, **detector, mid));
    if (!SubjectMatte::hasSubject(region))
        return failure(RemovalError::noMaskGenerated, QStringLiteral("no subject found in the photo"));
    QImage full(photo.size(), QImage::Format_Grayscale8);
    if (full.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the mask"));
    cv::Mat out = SegmentationImage::wrap(full);
    SubjectMatte::alpha(bgra, mid, region, out);
    return full;
}

std::expected<QImage, BackgroundRemoverError> removeBackground(const QImage& photo, const QString& modelPath)
{
    const auto subject = mask(photo, modelPath);
    if (!subject)
        return std::unexpected(subject.error());
    QImage result = SegmentationMask::cutOut(photo, *subject);
    if (result.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the cut-out"));
    return result;
}

std::expected<QImage, BackgroundRemoverError> removeBackground(const QByteArray& photoData, const QString& modelPath)
{
    const std::optional<QImage> photo = PlatformImage::from(photoData);
    if (!photo)
        return failure(RemovalError::noCGImage, QStringLiteral("the data is no readable image"));
    return removeBackground(*photo, modelPath);
}

} // namespace BackgroundRemover
