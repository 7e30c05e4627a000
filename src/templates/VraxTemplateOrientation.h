#pragma once

#include "foundation/RawTextEnum.h"

#include <cstdint>

/// The orientation a template file's name tells by its last token; `neutral`
/// when the name carries none.
enum class VraxTemplateOrientation : std::uint8_t { landscape, portrait, neutral };

/// "landscape", "portrait" or "neutral", as log lines write them.
template <>
struct RawTextCases<VraxTemplateOrientation> {
    static constexpr std::array<RawTextCase<VraxTemplateOrientation>, 3> cases{{
        {VraxTemplateOrientation::landscape, "landscape", "landscape"},
        {VraxTemplateOrientation::portrait, "portrait", "portrait"},
        {VraxTemplateOrientation::neutral, "neutral", "neutral"},
    }};
};
