#pragma once

#include <QColor>

#include <array>
#include <cstdint>
#include <span>

/// An immutable colour of a template: components in a colour space. Two
/// colours are equal when their spaces and all components are equal, exactly
/// (so a NaN component never equals anything).
class VraxColor {
public:
    enum class Space : std::uint8_t { sRGB, displayP3, gray, cmyk };
    static constexpr std::size_t kMaxComponents = 5;

    /// An sRGB colour; the template reader makes only these.
    static VraxColor sRGB(double red, double green, double blue, double alpha = 1.0);
    /// Up to kMaxComponents components in `space`; extra ones are dropped.
    static VraxColor withComponents(Space space, std::span<const double> components);

    static VraxColor opaqueBlack() { return sRGB(0, 0, 0, 1); }
    static VraxColor opaqueWhite() { return sRGB(1, 1, 1, 1); }

    Space space() const { return m_space; }
    std::span<const double> components() const { return {m_components.data(), m_count}; }

    /// For drawing: the colour in Qt's terms, components clamped to 0...1.
    QColor toQColor() const;

    friend bool operator==(const VraxColor& a, const VraxColor& b);

private:
    VraxColor() = default;
    Space m_space = Space::sRGB;
    std::array<double, kMaxComponents> m_components{};
    std::size_t m_count = 0;
};
