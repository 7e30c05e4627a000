/*
 * Supplies the layer list with its order, its measurement texts and the answers to whether a layer
 * can move. Results are computed afresh from the template or numbers passed in, and layers are
 * named by their index in file order. The size texts share one layout and differ only in how they
 * print whole numbers.
 */
#include "templates/VraxLayerList.h"

#include "foundation/NumberText.h"
#include "templates/VraxWholeNumber.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <numeric>

namespace VraxLayerList {

namespace {

const QString kTimes = QStringLiteral(" \u00D7 ");

template <class Beyond>
bool someLayer(const VraxTemplate& t, int index, Beyond beyond)
{
    if (index < 0 || std::size_t(index) >= t.layers.size())
        return false;
    const std::int64_t z = t.layers[std::size_t(index)].zindex();
    // The layer is compared with itself as well, which is harmless because both callers use strict
    // comparisons. Layers with equal z therefore do not count as being in front or behind.
    return std::any_of(t.layers.begin(), t.layers.end(), [&](const VraxLayer& l) { return beyond(l.zindex(), z); });
}

} // namespace

std::vector<int> displayOrder(const VraxTemplate& vraxTemplate)
{
    std::vector<int> order(vraxTemplate.layers.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return vraxTemplate.layers[std::size_t(a)].zindex() > vraxTemplate.layers[std::size_t(b)].zindex();
    });
    return order;
}

QString inches(double pixels, double dpi)
{
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    // Two decimals are requested first, so the pattern trims only the fraction: 8.50 becomes 8.5
    // and 10.00 becomes 10, keeping the zero before the point.
    return NumberText::fixed(pixels / dpi, 2).remove(trailingZeros) + u'"';
}

QString wholeNumber(double value)
{
    // 2^63: the first magnitude a 64-bit integer cannot hold.
    constexpr double kLimit = 9223372036854775808.0;
    // The cast is undefined for NaN, infinity or values beyond 64 bits, hence the check. It drops
    // the fraction, so 612.9 gives 612.
    if (std::isfinite(value) && std::fabs(value) < kLimit)
        return QString::number(static_cast<qint64>(value));
    return NumberText::fixed(value, 0);
}

QString frameNumber(double value)
{
    if (const auto whole = vraxWholeNumber(value))
        return QString::number(*whole);
    return NumberText::fixed(value, 0);
}

namespace {

QString sizeText(const QSizeF& size, double dpi, QString (*number)(double))
{
    // For 2550 by 3300 pixels at 300 dpi the inch part reads 8.5" × 11".
    return number(size.width()) + kTimes + number(size.height()) + QStringLiteral(" px  (") + inches(size.width(), dpi)
        + kTimes + inches(size.height(), dpi) + u')';
}

} // namespace

QString paperSizeText(const QSizeF& paper, double dpi)
{
    return sizeText(paper, dpi, &wholeNumber);
}

QString originText(const QRectF& frame, double dpi)
{
    const QRectF r = frame.normalized();
    return frameNumber(r.x()) + QStringLiteral(", ") + frameNumber(r.y()) + QStringLiteral(" px  (")
        + inches(r.x(), dpi) + QStringLiteral(", ") + inches(r.y(), dpi) + u')';
}

QString frameSizeText(const QRectF& frame, double dpi)
{
    return sizeText(frame.normalized().size(), dpi, &frameNumber);
}

bool canMoveForward(const VraxTemplate& vraxTemplate, int index)
{
    return someLayer(vraxTemplate, index, [](std::int64_t other, std::int64_t z) { return other > z; });
}

bool canMoveBackward(const VraxTemplate& vraxTemplate, int index)
{
    return someLayer(vraxTemplate, index, [](std::int64_t other, std::int64_t z) { return other < z; });
}

} // namespace VraxLayerList
