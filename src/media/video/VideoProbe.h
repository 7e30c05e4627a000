#pragma once

#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

/// What a video file holds, read with the FFmpeg libraries (the only place
/// that includes them). Reads only; any thread.
namespace VideoProbe {

struct Info {
    /// Seconds; 0 when the container does not say.
    double duration = 0;
    /// The picture's size as shown (a rotation of 90 or 270 degrees applied).
    QSize pixelSize;
    /// The container's creation time, when it names one.
    std::optional<QDateTime> created;
};

/// None for a file that is no video FFmpeg can open.
std::optional<Info> probe(const QString& path);

/// A frame from early in the video (a second in, or its first), no larger
/// than `maxSide` on either side; none when nothing can be decoded.
std::optional<QImage> frame(const QString& path, int maxSide);

} // namespace VideoProbe
