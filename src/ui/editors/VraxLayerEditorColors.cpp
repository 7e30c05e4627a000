/*
 * Supplies the layer editor's colours, asking ThemeManager for the current theme on each call, so
 * a caller that keeps a result has to ask again after a theme change. kindTint() picks a named
 * colour by layer kind, and kindInk() starts from that tint to find a readable one.
 */
#include "ui/editors/VraxLayerEditorColors.h"

#include "presentation/ThemeColors.h"
#include "presentation/ThemeManager.h"

namespace VraxLayerEditorColors {
namespace {

ColorScheme scheme()
{
    return colorScheme(ThemeManager::shared().current());
}

} // namespace

QColor blue()
{
    return SystemColors::blue(scheme());
}
QColor orange()
{
    return SystemColors::orange(scheme());
}
QColor green()
{
    return SystemColors::green(scheme());
}
QColor purple()
{
    return SystemColors::purple(scheme());
}
QColor pink()
{
    return SystemColors::pink(scheme());
}
QColor gray()
{
    return SystemColors::gray(scheme());
}
QColor accent()
{
    return palette(ThemeManager::shared().current()).accent;
}

QColor kindTint(VraxLayer::Kind kind)
{
    switch (kind) {
    case VraxLayer::Kind::graphic: return blue();
    case VraxLayer::Kind::image: return orange();
    case VraxLayer::Kind::textbox: return green();
    case VraxLayer::Kind::node: return purple();
    case VraxLayer::Kind::stamp: return pink();
    }
    // Reached only by a value outside the listed kinds. Without a default label the compiler can
    // warn about a kind that has no case.
    return gray();
}

QColor kindInk(VraxLayer::Kind kind)
{
    const ThemePalette& colours = palette(ThemeManager::shared().current());
    const QColor tint = kindTint(kind);
    const QColor ink = colours.foreground;
    const QColor raised = composited(colours.raised, colours.background);
    // Tries 0, 10 and so on up to 90 percent of ink and takes the first mix that passes, which
    // keeps the most tint. Step 3 mixes 0.7 tint with 0.3 ink; if no step passes, plain ink is
    // returned.
    for (int step = 0; step < 10; ++step) {
        const double t = step / 10.0;
        const QColor mixed = QColor::fromRgbF(float(tint.redF() * (1 - t) + ink.redF() * t),
            float(tint.greenF() * (1 - t) + ink.greenF() * t), float(tint.blueF() * (1 - t) + ink.blueF() * t));
        // With room above 3:1: a symbol's thin strokes cover no whole pixel and read fainter.
        if (contrastRatio(mixed, colours.background) >= 4 && contrastRatio(mixed, raised) >= 4)
            return mixed;
    }
    return ink;
}

} // namespace VraxLayerEditorColors
