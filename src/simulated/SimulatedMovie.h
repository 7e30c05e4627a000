#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSize>

/// A QuickTime movie as a phone's camera roll holds one: the frames first,
/// the movie header after them, so a reader must look at the whole file.
/// Its frames are JPEG pictures (Motion-JPEG), which any decoder reads.
namespace SimulatedMovie {

/// A movie of the given JPEG frames of `size`, shown `framesPerSecond` a second.
QByteArray quickTime(const QList<QByteArray>& jpegFrames, QSize size, int framesPerSecond);

/// A clip of `seconds` seconds of the simulated camera's test scene, two frames a second.
QByteArray clip(QSize size, int seconds, const QDateTime& taken);

} // namespace SimulatedMovie
