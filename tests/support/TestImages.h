#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>

#include <optional>

namespace testimages {

/// The four corner colours of `quadrants()`.
inline const QColor kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255};

/// Top-left red, top-right green, bottom-left blue, bottom-right white.
QImage quadrants(int width, int height);

/// How an EXIF orientation entry is written.
enum class OrientationEntry { shortNumber, asciiText };

/// A baseline JPEG of `image`; with `orientation`, an Exif APP1 segment
/// (big-endian TIFF, IFD0 with the single Orientation tag) follows the JFIF header.
QByteArray jpeg(const QImage& image, std::optional<int> orientation = std::nullopt,
    OrientationEntry entry = OrientationEntry::shortNumber, int quality = 95);

/// The colour at the middle of each quadrant: top-left, top-right, bottom-left, bottom-right.
struct Corners {
    QColor topLeft, topRight, bottomLeft, bottomRight;
};
Corners cornersOf(const QImage& image);

/// True when every channel is within `tolerance` (lossy codecs shift colours a little).
bool near(const QColor& a, const QColor& b, int tolerance = 40);

} // namespace testimages
