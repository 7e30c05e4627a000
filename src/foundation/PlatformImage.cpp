#include "foundation/PlatformImage.h"

#include "foundation/HeifDecoder.h"
#include "foundation/JpegHeader.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

#include <algorithm>
#include <cmath>

namespace PlatformImage {

namespace {

constexpr int kAllocationLimitMB = static_cast<int>(kMaxDecodedBytes / (1024 * 1024));

// `targetSize` on the longer side, rounded, never below one pixel.
QSize thumbnailSize(QSize size, double targetSize)
{
    const double factor = targetSize / std::max(size.width(), size.height());
    return {std::max(1, static_cast<int>(std::lround(size.width() * factor))),
        std::max(1, static_cast<int>(std::lround(size.height() * factor)))};
}

bool hasPalette(QImage::Format format)
{
    return format == QImage::Format_Mono || format == QImage::Format_MonoLSB || format == QImage::Format_Indexed8;
}

bool usableTarget(double targetSize)
{
    return std::isfinite(targetSize) && targetSize > 0 && targetSize <= 65535;
}

QImageReader* prepared(QImageReader& reader)
{
    reader.setAutoTransform(true);
    reader.setAllocationLimit(kAllocationLimitMB);
    return &reader;
}

// A reader over bytes in memory, prepared as every decode here is.
struct MemoryReader {
    explicit MemoryReader(const QByteArray& data)
    {
        buffer.setData(data);
        buffer.open(QIODevice::ReadOnly);
        reader.setDevice(&buffer);
        prepared(reader);
    }
    QBuffer buffer;
    QImageReader reader;
};

std::optional<QImage> readFrom(QImageReader& reader)
{
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

// Asks libjpeg for the largest power-of-two reduction (1/2, 1/4, 1/8) that
// stays at or above the thumbnail: it then skips most of the inverse DCT and
// colour work. The fast-decoding flag is safe because at these reductions
// the decoder's scaled IDCT does the averaging, and the last step to the
// exact size is a smooth scale of a small image.
QSize jpegReduction(QSize stored, QSize thumb)
{
    for (int denominator : {8, 4, 2}) {
        const QSize reduced(stored.width() / denominator, stored.height() / denominator);
        if (reduced.width() >= thumb.width() && reduced.height() >= thumb.height())
            return reduced;
    }
    return stored;
}

constexpr int kFastJpegQuality = 25; // below Qt's "high quality" threshold of 50
// The pixels alone: no texts or other source properties travel to the encoder.
QImage bare(const QImage& image)
{
    QImage out(image.constBits(), image.width(), image.height(), image.bytesPerLine(), image.format());
    out.setColorTable(image.colorTable());
    out.setColorSpace(image.colorSpace());
    return out;
}

std::optional<QByteArray> encode(const QImage& image, const char* format, int quality)
{
    if (image.isNull())
        return std::nullopt;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(bare(image)) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

} // namespace

std::optional<QImage> from(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    if (HeifDecoder::canDecode(data))
        return HeifDecoder::decode(data, kMaxDecodedBytes);
    MemoryReader memory(data);
    return readFrom(memory.reader);
}

QSizeF pixelSize(const QImage& image)
{
    return QSizeF(image.size().expandedTo(QSize(0, 0)));
}

std::optional<int> jpegQuality(double compressionQuality)
{
    if (std::isnan(compressionQuality))
        return std::nullopt;
    return static_cast<int>(std::lround(std::clamp(compressionQuality, 0.0, 1.0) * 100));
}

std::optional<QByteArray> jpegData(const QImage& image, double compressionQuality)
{
    const auto quality = jpegQuality(compressionQuality);
    if (!quality)
        return std::nullopt;
    return encode(image, "jpeg", *quality);
}

std::optional<QByteArray> pngData(const QImage& image)
{
    return encode(image, "png", -1);
}

QImage resizedForThumbnail(const QImage& image, double targetSize)
{
    if (image.isNull() || !usableTarget(targetSize))
        return image;
    const QSize size = thumbnailSize(image.size(), targetSize);
    // Qt's smooth scaling of a palette image loses its colours (a 1-bit one comes out as noise)
    // or picks pixels without averaging them: scale its colours, not its indices.
    if (hasPalette(image.format()))
        return image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32)
            .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

namespace {

// Enough of a file's start to tell a HEIF file (its ftyp box).
constexpr qint64 kHeifSniffBytes = 64;

std::optional<QSize> uprightSizeOf(QImageReader& reader)
{
    QSize size = reader.size();
    if (!size.isValid() || size.width() < 1 || size.height() < 1)
        return std::nullopt;
    if (reader.transformation() & QImageIOHandler::TransformationRotate90)
        size.transpose();
    return size;
}

} // namespace

std::optional<QSize> uprightSize(const QString& path)
{
    // Most photos are JPEGs whose markers say it without an image reader (see JpegHeader).
    if (const auto size = JpegHeader::fileUprightSize(path))
        return size;
    QImageReader reader(path);
    if (const auto size = uprightSizeOf(reader))
        return size;
    // Qt reads no HEIF here: libheif's header, for files that start as one.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !HeifDecoder::canDecode(file.read(kHeifSniffBytes)))
        return std::nullopt;
    file.close();
    return HeifDecoder::imageSize(path);
}

std::optional<QSize> uprightSize(const QByteArray& data)
{
    if (HeifDecoder::canDecode(data))
        return HeifDecoder::imageSize(data);
    if (const auto size = JpegHeader::uprightSize(data))
        return size;
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    return uprightSizeOf(reader);
}

std::optional<QImage> thumbnail(const QByteArray& data, double targetSize)
{
    if (data.isEmpty())
        return std::nullopt;
    if (HeifDecoder::canDecode(data) || !usableTarget(targetSize)) {
        auto full = from(data);
        if (!full)
            return std::nullopt;
        return resizedForThumbnail(*full, targetSize);
    }
    MemoryReader memory(data);
    QImageReader& reader = memory.reader;
    // The stored size, before the orientation turns it; the longer side is the same either way.
    const QSize stored = reader.size();
    if (stored.isEmpty())
        return std::nullopt;
    const QSize thumb = thumbnailSize(stored, targetSize);
    if (reader.format() == "jpeg") {
        const QSize reduced = jpegReduction(stored, thumb);
        if (reduced != stored) {
            reader.setScaledSize(reduced);
            reader.setQuality(kFastJpegQuality);
        }
        auto image = readFrom(reader);
        if (!image)
            return std::nullopt;
        return resizedForThumbnail(*image, targetSize);
    }
    // The readers' own scaling of palette pictures is Qt's smooth scaling (see resizedForThumbnail).
    if (hasPalette(reader.imageFormat())) {
        auto image = readFrom(reader);
        return image ? std::optional(resizedForThumbnail(*image, targetSize)) : std::nullopt;
    }
    reader.setScaledSize(thumb);
    return readFrom(reader);
}

std::optional<QImage> atMost(const QByteArray& data, int maxSide)
{
    const std::optional<QSize> size = uprightSize(data);
    if (!size)
        return std::nullopt;
    if (std::max(size->width(), size->height()) <= maxSide)
        return from(data);
    return thumbnail(data, maxSide);
}

std::optional<QImage> at(const QByteArray& data, QSize size)
{
    if (data.isEmpty())
        return std::nullopt;
    if (size.isEmpty())
        return from(data);
    const auto scaled = [size](const std::optional<QImage>& image) -> std::optional<QImage> {
        if (!image)
            return std::nullopt;
        if (image->width() <= size.width() || image->height() <= size.height())
            return image;
        return hasPalette(image->format()) ? resizedForThumbnail(*image, std::max(size.width(), size.height()))
                                           : image->scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    };
    if (HeifDecoder::canDecode(data))
        return scaled(from(data));
    MemoryReader memory(data);
    QImageReader& reader = memory.reader;
    // The reader's scaled size is before the orientation turns the picture.
    const QSize stored = reader.size();
    const QSize wanted = reader.transformation() & QImageIOHandler::TransformationRotate90 ? size.transposed() : size;
    if (stored.isEmpty() || stored.width() <= wanted.width() || stored.height() <= wanted.height()
        || hasPalette(reader.imageFormat()))
        return scaled(readFrom(reader));
    reader.setScaledSize(wanted);
    return readFrom(reader);
}

} // namespace PlatformImage
