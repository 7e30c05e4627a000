#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <functional>
#include <optional>

/// What a video file holds, read with the FFmpeg libraries (the only place
/// that includes them). Reads only; any thread.
namespace VideoProbe {

struct Info {
    /// Seconds; 0 when the container does not say.
    double duration = 0;
    /// The picture's size as shown (a rotation of 90 or 270 degrees applied);
    /// empty when the container gives none that a picture can have.
    QSize pixelSize;
    /// The container's creation time, when it names one.
    std::optional<QDateTime> created;
};

/// A video read by position, as a device hands out pieces of a file: FFmpeg
/// asks only for what it needs (the header, wherever it stands, and a frame).
struct RandomAccess {
    qint64 size = 0;
    /// Up to `length` bytes from `offset` into `into`: the count read, 0 at
    /// the end, below 0 on failure.
    std::function<qint64(qint64 offset, char* into, qint64 length)> read;
};

/// None for a file that is no video FFmpeg can open.
std::optional<Info> probe(const QString& path);
std::optional<Info> probe(const RandomAccess& source);

/// A frame from early in the video (a second in, or its first), no larger
/// than `maxSide` on either side; none when nothing can be decoded.
std::optional<QImage> frame(const QString& path, int maxSide);
std::optional<QImage> frame(const RandomAccess& source, int maxSide);

} // namespace VideoProbe
