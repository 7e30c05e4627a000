#include "compositing/BackgroundRemover.h"

#include "compositing/SegmentationMask.h"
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
    const std::vector<float> probabilities = (*model)->probabilities(photo);
    if (!SegmentationMask::hasSubject(probabilities))
        return failure(RemovalError::noMaskGenerated, QStringLiteral("no subject found in the photo"));
    QImage full = SegmentationMask::photoMask(probabilities, photo.size());
    if (full.isNull())
        return failure(RemovalError::renderFailed, QStringLiteral("no memory for the mask"));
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
