#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>

/// Lays the account's frame overlay over a photo: the photo fills the
/// overlay's canvas (scaled, centred, cut at the edges) and the overlay is
/// drawn on top, so its transparent parts show the photo. The result always
/// has the overlay's pixel size. Progress lines ("[Compositor] ...") go to
/// standard output. Stateless; any thread.
namespace PhotoCompositor {

/// The photo on the overlay of its orientation from the image cache: "frame"
/// for landscape (height less than width), "pframe" for portrait and square.
/// None when that overlay is not cached or the canvas cannot be made.
std::optional<QImage> composite(QImage photo);

/// The photo on the given overlay; none when the canvas cannot be made. A
/// photo of the overlay's size without transparency (a camera's photo on a
/// frame made for its size) takes the overlay in its own pixels, so a
/// picture given up to it is not made a second time.
std::optional<QImage> composite(QImage photo, const QImage& overlay);

/// The rectangle the photo is drawn into: scaled to cover the canvas, centred, unrounded.
QRectF aspectFillRect(const QSizeF& photoSize, const QSizeF& canvasSize);

} // namespace PhotoCompositor
