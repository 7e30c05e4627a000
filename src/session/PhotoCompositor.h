#pragma once

#include <QImage>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <utility>
#include <vector>

class QPainter;

/// Lays the account's frame overlay over a photo: the photo fills the
/// overlay's canvas (scaled, centred, cut at the edges) and the overlay is
/// drawn on top, so its transparent parts show the photo. The result always
/// has the overlay's pixel size. Progress lines ("[Compositor] ...") go to
/// standard output. Stateless; any thread.
namespace PhotoCompositor {

/// An overlay kept as those of its tiles that are not wholly transparent: a
/// frame is mostly clear, so a photo is laid out beside a few megabytes of
/// it rather than beside the whole picture (96 MB at 24 MP).
class SparseOverlay {
public:
    explicit SparseOverlay(const QImage& overlay);
    QSize size() const { return m_size; }
    /// The bytes its tiles hold.
    qsizetype bytes() const;
    /// Draws it with its top left corner at the painter's origin.
    void paint(QPainter& painter) const;

private:
    QSize m_size;
    std::vector<std::pair<QPoint, QImage>> m_tiles;
};

/// The image cache's key of the overlay for a photo of `size`: "frame" for
/// landscape (height less than width), "pframe" for portrait and square.
QString overlayKey(QSizeF size);

/// The overlay under `key` from the image cache, read and made sparse; none
/// (and a line saying which) when it is not cached.
std::optional<SparseOverlay> cachedOverlay(const QString& key);

/// The photo on the overlay of its orientation from the image cache. None
/// when that overlay is not cached or the canvas cannot be made.
std::optional<QImage> composite(QImage photo);

/// The photo on the given overlay; none when the canvas cannot be made. A
/// photo of the overlay's size without transparency (a camera's photo on a
/// frame made for its size) takes the overlay in its own pixels, so a
/// picture given up to it is not made a second time.
std::optional<QImage> composite(QImage photo, const QImage& overlay);
std::optional<QImage> composite(QImage photo, const SparseOverlay& overlay);

/// The rectangle the photo is drawn into: scaled to cover the canvas, centred, unrounded.
QRectF aspectFillRect(const QSizeF& photoSize, const QSizeF& canvasSize);

} // namespace PhotoCompositor
