/*
 * Stores up to five components with their colour space and turns them into a QColor when something
 * is drawn. Both factories go through withComponents, and stored values stay unclamped until
 * toQColor.
 */
#include "templates/VraxColor.h"

#include <algorithm>
#include <cmath>

VraxColor VraxColor::sRGB(double red, double green, double blue, double alpha)
{
    const double parts[] = {red, green, blue, alpha};
    return withComponents(Space::sRGB, parts);
}

VraxColor VraxColor::withComponents(Space space, std::span<const double> components)
{
    VraxColor color;
    color.m_space = space;
    color.m_count = std::min(components.size(), kMaxComponents);
    std::copy_n(components.begin(), color.m_count, color.m_components.begin());
    return color;
}

QColor VraxColor::toQColor() const
{
    // The finite test comes first because std::clamp passes NaN through; infinities also become 0,
    // not 1.
    const auto unit = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; };
    const auto c = components();
    switch (m_space) {
    case Space::gray:
        // The grey level fills all three channels, and the second component is the alpha.
        if (c.size() >= 2)
            return QColor::fromRgbF(float(unit(c[0])), float(unit(c[0])), float(unit(c[0])), float(unit(c[1])));
        break;
    case Space::cmyk:
        if (c.size() >= 5)
            return QColor::fromCmykF(
                float(unit(c[0])), float(unit(c[1])), float(unit(c[2])), float(unit(c[3])), float(unit(c[4])));
        break;
    case Space::sRGB:
    case Space::displayP3:
        // Display P3 numbers are used as they are, without conversion.
        if (c.size() >= 4)
            return QColor::fromRgbF(float(unit(c[0])), float(unit(c[1])), float(unit(c[2])), float(unit(c[3])));
        break;
    }
    // Too few components for the space give opaque black.
    return QColor(Qt::black);
}

bool operator==(const VraxColor& a, const VraxColor& b)
{
    return a.m_space == b.m_space && std::ranges::equal(a.components(), b.components());
}
