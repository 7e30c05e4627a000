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
