#pragma once

#include <QByteArray>
#include <QSize>

#include <optional>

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

} // namespace PlatformImage
