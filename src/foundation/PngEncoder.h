#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

/// PNG made on every core: the rows in strips, each filtered and deflated on
/// a thread of its own into one stream (Qt's writer takes 1.5 s on one core
/// for a 24 MP composite, at its fastest compression but one). An opaque
/// picture is written without its alpha, a quarter less to compress. The
/// file carries the pixels (8 bits a channel), their colour space and
/// resolution, nothing else of the image (no texts).
namespace PngEncoder {

/// The picture as PNG at zlib's fastest level; none for a null image.
std::optional<QByteArray> encode(const QImage& image);

} // namespace PngEncoder
