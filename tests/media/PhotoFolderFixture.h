#pragma once

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace mediatest {

/// Writes a JPEG of `size` (a colour gradient) whose EXIF says when it was
/// taken and, when given, how it is turned; folders on the way are made.
void writePhoto(const QString& path, const QSize& size, const std::optional<QDateTime>& taken, int orientation = 1);

/// Sets a file's modification time.
void setModified(const QString& path, const QDateTime& when);

/// Writes `bytes` to `path`, making the folders on the way.
void writeFile(const QString& path, const QByteArray& bytes);

} // namespace mediatest

namespace mediatest {

/// Encodes an MPEG-4 video in an MP4 file: `frames` frames of `size` at 10
/// frames a second, each a solid `colour`, with `created` as the container's
/// creation time when given.
void writeVideo(const QString& path, const QSize& size, int frames, const QColor& colour,
    const std::optional<QDateTime>& created = std::nullopt);

} // namespace mediatest
