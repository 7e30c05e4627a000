#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

#include <functional>
#include <optional>

class ArrivingBytes;

namespace PlatformImage {

/// The JPEG quality photos are stored at (the 0-1 compression factor of `jpegData`).
inline constexpr double kStoredJpegQuality = 0.92;

/// A photo encoded as it is stored, with the size of its picture.
struct RecodedJpeg {
    QByteArray jpeg;
    QSize size;
};

/// `jpegData(*from(data), compressionQuality)` byte for byte, with the picture's upright size;
/// none where that is none. A JPEG that needs no turning is decoded straight into the encoder,
/// a band of rows at a time on two threads: the encode runs beside the decode and no full-size
/// picture is held. Any other picture goes the plain way. Any thread.
std::optional<RecodedJpeg> recodedJpeg(const QByteArray& data, double compressionQuality);

/// Given the picture made on the way, no larger than the side asked for; none when it did not decode.
using StreamedPicture = std::function<void(std::optional<QImage> picture)>;

/// The same for bytes still arriving over a link: the decode reads them as they come and
/// the encode follows it, so both are done soon after the last byte; a picture that needs
/// turning goes the plain way once all of it is in, and bytes that are no JPEG give none. With `picture`, the
/// picture no larger than `pictureSide`, upright, is made from the decoded rows on the way
/// and handed over as soon as the last row is decoded, before the encode ends. None when
/// the bytes failed to arrive. Any thread; it waits for the bytes.
std::optional<RecodedJpeg> recodedJpeg(
    const ArrivingBytes& bytes, double compressionQuality, int pictureSide = 0, const StreamedPicture& picture = {});

} // namespace PlatformImage
