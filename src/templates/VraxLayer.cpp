/*
 * Reads the fields shared by the record types without knowing which is held.
 */
#include "templates/VraxLayer.h"

std::int64_t VraxLayer::zindex() const
{
    return std::visit([](const auto& layer) { return layer.zindex; }, m_record);
}

QRectF VraxLayer::frame() const
{
    return std::visit([](const auto& layer) { return layer.frame; }, m_record);
}
