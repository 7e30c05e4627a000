#pragma once

#include <QByteArrayView>
#include <QSize>
#include <QString>

#include <optional>

/// A JPEG's size and orientation read from its markers alone, the way Qt's
/// JPEG reader reads them, without an image reader: Qt's plug-in lookup
/// takes one lock for the whole process, so a folder of thousands of photos
/// measured by a few threads at once was measured one photo at a time.
/// Answers only for what Qt's reader reads (8-bit baseline, extended,
/// progressive or arithmetic frames of 1, 3 or 4 components); anything else
/// is left to it. Any thread.
namespace JpegHeader {

/// The frame's width and height, turned when the EXIF orientation turns the
/// picture by 90 degrees (orientations 5 to 8); none when the bytes hold no
/// header this reads (not a JPEG, cut short before the frame, a frame of
/// another kind).
std::optional<QSize> uprightSize(QByteArrayView header);

/// The same for the file at `path`, reading only its markers up to the first scan.
std::optional<QSize> fileUprightSize(const QString& path);

} // namespace JpegHeader
