/*
 * Builders that give tests one layer each from a z index and the few fields a test cares about,
 * with fixed values for the rest. They fill the layer structs by position, so a field added,
 * removed or reordered in a layer type has to be followed here. The results convert to VraxLayer
 * and can be passed to withLayers, which wraps them in a template.
 */
#pragma once

#include "templates/VraxTemplate.h"

/// Small layers for tests of the layer list, each with every field given.
namespace vraxsamples {

inline VraxGraphicLayer graphic(std::int64_t z, QString filepath = {}, QRectF frame = {0, 0, 10, 10})
{
    return {frame, z, std::move(filepath), VraxGravity::fill, true, true};
}

inline VraxImageLayer image(std::int64_t z, QString key = {}, QString filepath = {}, QRectF frame = {0, 0, 10, 10})
{
    return {frame, z, std::move(key), std::move(filepath)};
}

inline VraxNodeLayer node(std::int64_t z, QString filepath = {})
{
    return {QRectF(0, 0, 10, 10), z, std::move(filepath), QString()};
}

inline VraxTextboxLayer textbox(std::int64_t z, QString string = {})
{
    return {QRectF(0, 0, 10, 10), z, std::move(string), QStringLiteral("Helvetica"), 48, VraxColor::opaqueBlack(),
        QStringLiteral("left"), 1, 0, false, false, false, true, true, std::nullopt, std::nullopt, std::nullopt};
}

inline VraxStampLayer stamp(std::int64_t z, QString key = {}, QString format = {})
{
    return {QRectF(0, 0, 10, 10), z, std::move(key), std::move(format), QString(), false, false,
        QStringLiteral("Helvetica"), 48, VraxColor::opaqueBlack(), QStringLiteral("center"), 1, 0, false, false, false,
        std::nullopt, std::nullopt, std::nullopt};
}

// The list is stored in the order given; z plays no part in it.
inline VraxTemplate withLayers(std::vector<VraxLayer> layers, QSizeF size = {1800, 1200})
{
    return {size, std::move(layers)};
}

} // namespace vraxsamples
