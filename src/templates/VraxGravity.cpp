#include "templates/VraxGravity.h"

VraxGravity vraxGravity(std::optional<QStringView> text)
{
    const QString t = text.value_or(QStringView()).toString().toLower();
    if (t == u"resizeaspect")
        return VraxGravity::resizeAspect;
    if (t == u"resizeaspectfill")
        return VraxGravity::resizeAspectFill;
    return VraxGravity::fill;
}

QString toRaw(VraxGravity gravity)
{
    switch (gravity) {
    case VraxGravity::fill: return QStringLiteral("fill");
    case VraxGravity::resizeAspect: return QStringLiteral("resizeAspect");
    case VraxGravity::resizeAspectFill: return QStringLiteral("resizeAspectFill");
    }
    return {};
}

std::optional<VraxGravity> vraxGravityFromRaw(QStringView raw)
{
    for (const auto g : {VraxGravity::fill, VraxGravity::resizeAspect, VraxGravity::resizeAspectFill})
        if (raw == toRaw(g))
            return g;
    return std::nullopt;
}
