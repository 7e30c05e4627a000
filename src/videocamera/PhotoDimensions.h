#pragma once

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

#include <optional>

class DefaultsStore;

/// The photo size the operator chooses for the video camera: the sizes a
/// camera offers, the stored choice, the size asked for per shot and the
/// scaling of each delivered photo.
namespace PhotoDimensions {

inline constexpr int schemaVersion = 2;
/// A side longer than this is no photo size any camera delivers.
inline constexpr int maximumSide = 16384;

/// Pixel count in 64 bits.
qint64 pixelCount(QSize size);

/// Up to four sizes derived from the largest of `sizes` (first of equal
/// counts wins): a quarter, a third, a half and the whole, each side even,
/// only those at least 640 wide; smallest first.
QList<QSize> offeredSizes(const QList<QSize>& sizes);

/// "WxH" with both sides from 1 to maximumSide; anything else is no size.
std::optional<QSize> parse(const QString& text);

/// The stored choice; a stored schema version other than the current one
/// drops the choice once and writes the current version.
std::optional<QSize> storedDimensions(DefaultsStore& defaults);

/// The largest of `supported` (first of equal counts), none when empty.
std::optional<QSize> largest(const QList<QSize>& supported);

/// The size to ask for: the exact choice, else the largest not above its
/// pixel count, else the smallest. None without a choice or supported sizes.
/// Writes the "[PhotoDim] Shutter:" line.
std::optional<QSize> requestedSize(const QList<QSize>& supported, std::optional<QSize> choice);

/// `image` scaled down to fit the choice (turned upright for a portrait
/// photo); the same image when it already fits or there is no choice.
QImage resizeIfNeeded(const QImage& image, std::optional<QSize> choice);

QString label(QSize size); // "1920 × 1080"
QString tag(QSize size); // "1920x1080"

} // namespace PhotoDimensions
