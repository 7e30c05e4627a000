#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QSize>
#include <QString>

/// The pictures a simulated camera hands out: real JPEG files rendered with
/// QPainter, a test scene with a counter and the time, so that every shot
/// and every live-view frame differs and decodes.
namespace SimulatedPicture {

/// A photo of `size` pixels, shot number `number` at `taken`, with an EXIF
/// block (Make, Model, DateTime, DateTimeOriginal, pixel size) as cameras write it.
QByteArray photo(QSize size, int number, const QDateTime& taken, const QString& model);

/// The raw file of the same shot, as a CR2 begins ("II*", then "CR" at byte 8):
/// a TIFF header and a body that differs from shot to shot. No decoder reads it.
QByteArray raw(int number, const QDateTime& taken);

/// A small preview of the same scene, as a camera keeps for its thumbnails.
QByteArray thumbnail(int number, const QDateTime& taken);

/// One live-view frame.
QByteArray liveViewFrame(QSize size, int frame, const QDateTime& now);

/// The APP1 segment (marker included) of a little-endian EXIF block.
QByteArray exifSegment(const QString& make, const QString& model, const QDateTime& taken, QSize size);

} // namespace SimulatedPicture
