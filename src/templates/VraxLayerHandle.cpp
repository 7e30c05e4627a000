/*
 * Builds the editor's layer handles from list positions, so the same position yields the same
 * identifier in whichever template is passed.
 */
#include "templates/VraxLayerHandle.h"

#include "templates/VraxTemplate.h"

#include <QByteArray>

QUuid VraxLayerHandle::deterministicID(std::int64_t index)
{
    QByteArray bytes(16, '\0');
    auto bits = static_cast<std::uint64_t>(index);
    for (int i = 0; i < 8; ++i) {
        // The unsigned copy makes the shift well defined for negative indexes too. Index 258 gives
        // bytes 2, 1 and then zeros.
        bytes[i] = static_cast<char>(bits & 0xFF);
        bits >>= 8;
    }
    // RFC 4122 order is the order of the text form, byte 0 first.
    return QUuid::fromRfc4122(bytes);
}

std::vector<VraxLayerHandle> vraxLayerHandles(const VraxTemplate& vraxTemplate)
{
    std::vector<VraxLayerHandle> handles;
    handles.reserve(vraxTemplate.layers.size());
    for (std::size_t i = 0; i < vraxTemplate.layers.size(); ++i) {
        const int index = static_cast<int>(i);
        handles.push_back({VraxLayerHandle::deterministicID(index), index, vraxTemplate.layers[i]});
    }
    return handles;
}
