#include "templates/VraxLayer.h"

std::int64_t VraxLayer::zindex() const
{
    return std::visit([](const auto& layer) { return layer.zindex; }, m_record);
}

QRectF VraxLayer::frame() const
{
    return std::visit([](const auto& layer) { return layer.frame; }, m_record);
}

QString toRaw(VraxLayer::Kind kind)
{
    switch (kind) {
    case VraxLayer::Kind::graphic: return QStringLiteral("graphic");
    case VraxLayer::Kind::image: return QStringLiteral("image");
    case VraxLayer::Kind::textbox: return QStringLiteral("textbox");
    case VraxLayer::Kind::node: return QStringLiteral("node");
    case VraxLayer::Kind::stamp: return QStringLiteral("stamp");
    }
    return {};
}

std::optional<VraxLayer::Kind> vraxLayerKindFromRaw(QStringView raw)
{
    using K = VraxLayer::Kind;
    for (const auto k : {K::graphic, K::image, K::textbox, K::node, K::stamp})
        if (raw == toRaw(k))
            return k;
    return std::nullopt;
}
