#pragma once

#include <QColor>
#include <QImage>

namespace compositingtest {

/// A picture of one colour.
inline QImage solid(int width, int height, const QColor& color, QImage::Format format = QImage::Format_RGB32)
{
    QImage image(width, height, format);
    image.fill(color);
    return image;
}

/// The colour at a pixel, alpha included, unpremultiplied.
inline QColor at(const QImage& image, int x, int y)
{
    return image.pixelColor(x, y);
}

} // namespace compositingtest
