/*
 * Converts an orientation to its raw text and back; the way back compares against the same texts,
 * so the two directions cannot drift apart.
 */
#include "templates/VraxTemplateOrientation.h"

QString toRaw(VraxTemplateOrientation orientation)
{
    switch (orientation) {
    case VraxTemplateOrientation::landscape: return QStringLiteral("landscape");
    case VraxTemplateOrientation::portrait: return QStringLiteral("portrait");
    case VraxTemplateOrientation::neutral: return QStringLiteral("neutral");
    }
    return {};
}

std::optional<VraxTemplateOrientation> vraxTemplateOrientationFromRaw(QStringView raw)
{
    // The comparison is exact: "Portrait" with a capital yields none.
    for (const auto o :
        {VraxTemplateOrientation::landscape, VraxTemplateOrientation::portrait, VraxTemplateOrientation::neutral})
        if (raw == toRaw(o))
            return o;
    return std::nullopt;
}
