#pragma once

#include "support/TemplateTestSupport.h"
#include "templates/VraxTemplateRenderer.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <cstdlib>
#include <functional>

namespace templatetest {

/// The template in `document`; a parse failure fails the test and gives an empty template.
inline VraxTemplate templateOf(const QByteArray& document)
{
    return parsed(document).value_or(VraxTemplate{});
}

/// A layout of the given size around `layers` (layer elements as text).
inline QByteArray layout(const QByteArray& size, const QByteArray& layers)
{
    return "<layout size=\"{" + size + "}\">\n" + layers + "\n</layout>\n";
}

/// The rendered image, or a failed test and a null image.
inline QImage rendered(const VraxTemplate& t, const VraxTemplateRenderer::Sources& sources = {},
    const std::optional<VraxStampContext>& context = std::nullopt)
{
    auto image = VraxTemplateRenderer::render(t, sources, context);
    if (!image) {
        ADD_FAILURE() << image.error().message().toStdString();
        return {};
    }
    return std::move(*image);
}

inline bool near(QRgb pixel, const QColor& expected, int tolerance = 3)
{
    const QColor c = QColor::fromRgba(pixel);
    return std::abs(c.red() - expected.red()) <= tolerance && std::abs(c.green() - expected.green()) <= tolerance
        && std::abs(c.blue() - expected.blue()) <= tolerance;
}

/// How many pixels of `area` satisfy `test`.
inline int count(const QImage& image, const QRect& area, const std::function<bool(QColor)>& test)
{
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += test(QColor::fromRgba(image.pixel(x, y))) ? 1 : 0;
    return n;
}

inline bool isDark(QColor c)
{
    return c.red() < 100 && c.green() < 100 && c.blue() < 100;
}

inline bool isWhite(QColor c)
{
    return c.red() > 250 && c.green() > 250 && c.blue() > 250;
}

} // namespace templatetest
