#pragma once

#include "templates/VraxLayer.h"

#include <QUuid>

#include <cstdint>
#include <vector>

struct VraxTemplate;

/// How the layer editor names one layer: its position in the template's
/// layer list (file order, from 0), the layer as loaded, and an identifier
/// made from the position alone, so a reloaded or replaced template keeps
/// selections and edits on the same positions.
struct VraxLayerHandle {
    QUuid id;
    int index = 0;
    VraxLayer layer;

    /// Bytes 0-7 hold `index` as a 64-bit two's-complement integer, least
    /// significant byte first; bytes 8-15 are zero. No version or variant bits.
    static QUuid deterministicID(std::int64_t index);
};

/// One handle per layer of `vraxTemplate`, in file order.
std::vector<VraxLayerHandle> vraxLayerHandles(const VraxTemplate& vraxTemplate);
