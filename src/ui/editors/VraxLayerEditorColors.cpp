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
    return gray();
}

} // namespace VraxLayerEditorColors
