#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

/// Turning file bytes into upright images, measuring, encoding and shrinking
/// them. Every picture the program shows, composites or saves again is
/// decoded here, so photos whose EXIF orientation marks them as turned or
/// mirrored appear upright everywhere. Points are pixels here: an image's
/// size and its pixel size are the same. Stateless; any thread.
namespace PlatformImage {

/// The most memory one decoded picture may take (enough for a 120-megapixel
/// photo); larger ones, and files that claim to be, are refused.
inline constexpr qint64 kMaxDecodedBytes = 512ll * 1024 * 1024;

/// The first image of the data (JPEG, PNG, HEIC, TIFF, WebP, ...) with its
/// EXIF orientation applied; none for bytes that are no readable image.
std::optional<QImage> from(const QByteArray& data);

/// Width and height of the picture in a file, upright (its orientation
/// applied), from the file's header alone; none when the file holds no
/// picture that can be read.
std::optional<QSize> uprightSize(const QString& path);
/// The same for a picture's bytes in memory.
std::optional<QSize> uprightSize(const QByteArray& data);

/// Width and height in pixels (0 x 0 for a null image).
QSizeF pixelSize(const QImage& image);

/// Always 1: no image here has more pixels than points.
inline double scale(const QImage&)
{
    return 1.0;
}

/// JPEG at `compressionQuality` 0 to 1 (values outside are clamped); none for
/// a null image or a quality that is no number. Nothing of the source file
/// (orientation, texts) is written, and the pixels are as the image holds them.
std::optional<QByteArray> jpegData(const QImage& image, double compressionQuality);

/// The JPEG encoder's 0-100 quality for a 0-1 compression factor.
std::optional<int> jpegQuality(double compressionQuality);

/// PNG; none for a null image.
std::optional<QByteArray> pngData(const QImage& image);

/// A copy whose longer side is `targetSize` pixels, same aspect ratio; small
/// images are enlarged. An empty image, or a target that is not positive,
/// gives the image back unchanged.
QImage resizedForThumbnail(const QImage& image, double targetSize);

/// The same as resizedForThumbnail(from(data), targetSize), but JPEGs are
/// decoded straight at the reduced size, which is many times faster.
std::optional<QImage> thumbnail(const QByteArray& data, double targetSize);

/// The picture at most `maxSide` pixels on either side, upright: a larger one
/// decoded straight at the reduced size, a smaller one as it is (never enlarged).
std::optional<QImage> atMost(const QByteArray& data, int maxSide);

/// The picture at `size` (upright; the caller keeps the picture's aspect),
/// decoded straight at it where the reader can (a JPEG is scaled as its rows
/// are decoded, never held whole) and at full quality, for pictures that are
/// made again at a smaller size; one that is not larger than `size` as it is
/// (never enlarged).
std::optional<QImage> at(const QByteArray& data, QSize size);

} // namespace PlatformImage
