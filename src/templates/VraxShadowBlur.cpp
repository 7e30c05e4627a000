/*
 * Turns a layer's alpha into a tinted shadow image. The alpha is copied into a byte plane with a
 * margin of reach(sigma), three box filters run over that plane one after another, and each
 * blurred value then scales the shadow colour. The layer's own colours play no part.
 */
#include "templates/VraxShadowBlur.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace VraxShadowBlur {

namespace {

constexpr int kPasses = 3;

/// Widths of three box filters whose sequence approximates a Gaussian of
/// `sigma` (the usual "boxes for Gauss" construction).
std::array<int, kPasses> boxWidths(double sigma)
{
    const double ideal = std::sqrt(12.0 * sigma * sigma / kPasses + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    // An odd width has a centre sample, so a pass does not shift the shape by half a pixel. For
    // sigma 2 the ideal is 4.12, which gives lower 3 and upper 5.
    if (lower % 2 == 0)
        --lower;
    const int upper = lower + 2;
    // The number of passes that take the lower width, chosen so the summed variance comes near
    // sigma squared. For sigma 2 it is -24 / -16 = 1.5, rounded to 2, so the widths are 3, 3 and
    // 5.
    const double m = std::round((12.0 * sigma * sigma - kPasses * lower * lower - 4.0 * kPasses * lower - 3.0 * kPasses)
        / (-4.0 * lower - 4.0));
    std::array<int, kPasses> widths{};
    for (int i = 0; i < kPasses; ++i)
        widths[i] = i < m ? lower : upper;
    return widths;
}

/// One running-sum box pass over `count` samples spaced `stride` apart.
void boxLine(const std::uint8_t* in, std::uint8_t* out, int count, int stride, int radius)
{
    // The sum slides along the line, so the cost per sample does not grow with the radius. `in`
    // and `out` must be different buffers, because samples behind i are still read after their
    // outputs are written. Samples outside the line count as 0.
    const int width = 2 * radius + 1;
    int sum = 0;
    const auto at
        = [&](int i) -> int { return (i < 0 || i >= count) ? 0 : in[static_cast<std::ptrdiff_t>(i) * stride]; };
    for (int i = -radius; i <= radius; ++i)
        sum += at(i);
    for (int i = 0; i < count; ++i) {
        out[static_cast<std::ptrdiff_t>(i) * stride] = static_cast<std::uint8_t>((sum + width / 2) / width);
        sum += at(i + radius + 1) - at(i - radius);
    }
}

void boxBlur(std::vector<std::uint8_t>& plane, int w, int h, int radius)
{
    if (radius <= 0)
        return;
    // Rows go from plane to scratch and columns back again, so the result ends in plane.
    std::vector<std::uint8_t> scratch(plane.size());
    for (int y = 0; y < h; ++y)
        boxLine(plane.data() + static_cast<std::ptrdiff_t>(y) * w, scratch.data() + static_cast<std::ptrdiff_t>(y) * w,
            w, 1, radius);
    for (int x = 0; x < w; ++x)
        boxLine(scratch.data() + x, plane.data() + x, h, w, radius);
}

} // namespace

int reach(double sigma)
{
    return sigma > 0 && std::isfinite(sigma) ? static_cast<int>(std::ceil(3.0 * sigma)) : 0;
}

QImage shadow(const QImage& layer, const QColor& color, double sigma)
{
    if (layer.isNull())
        return {};
    const int pad = reach(sigma);
    const int w = layer.width() + 2 * pad;
    const int h = layer.height() + 2 * pad;

    const QImage source = layer.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<std::uint8_t> plane(static_cast<std::size_t>(w) * h, 0);
    for (int y = 0; y < layer.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        std::uint8_t* dest = plane.data() + static_cast<std::ptrdiff_t>(y + pad) * w + pad;
        for (int x = 0; x < layer.width(); ++x)
            dest[x] = static_cast<std::uint8_t>(qAlpha(row[x]));
    }
    if (pad > 0) {
        for (const int width : boxWidths(sigma))
            boxBlur(plane, w, h, (width - 1) / 2);
    }

    QImage result(w, h, QImage::Format_ARGB32_Premultiplied);
    if (result.isNull())
        return {};
    const int r = color.red();
    const int g = color.green();
    const int b = color.blue();
    const int a = color.alpha();
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        const std::uint8_t* src = plane.data() + static_cast<std::ptrdiff_t>(y) * w;
        for (int x = 0; x < w; ++x) {
            // Adding 127 rounds to nearest: coverage 128 with colour alpha 128 gives 64. Each
            // channel is then scaled by this alpha, as the premultiplied format requires, and so
            // cannot exceed it.
            const int alpha = (src[x] * a + 127) / 255;
            row[x] = qRgba((r * alpha + 127) / 255, (g * alpha + 127) / 255, (b * alpha + 127) / 255, alpha);
        }
    }
    return result;
}

} // namespace VraxShadowBlur
