#pragma once

#include "foundation/RawTextEnum.h"
#include "templates/VraxLayerRecords.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <variant>

/// One layer of a template: one of the five layer records.
class VraxLayer {
public:
    /// The kinds in their order; the raw text is the file's `type` attribute.
    enum class Kind : std::uint8_t { graphic, image, textbox, node, stamp };
    using Record = std::variant<VraxGraphicLayer, VraxImageLayer, VraxTextboxLayer, VraxNodeLayer, VraxStampLayer>;

    VraxLayer(VraxGraphicLayer layer)
        : m_record(std::move(layer))
    {
    }
    VraxLayer(VraxImageLayer layer)
        : m_record(std::move(layer))
    {
    }
    VraxLayer(VraxTextboxLayer layer)
        : m_record(std::move(layer))
    {
    }
    VraxLayer(VraxNodeLayer layer)
        : m_record(std::move(layer))
    {
    }
    VraxLayer(VraxStampLayer layer)
        : m_record(std::move(layer))
    {
    }

    Kind kind() const { return static_cast<Kind>(m_record.index()); }
    /// The drawing order of whichever record the layer holds.
    std::int64_t zindex() const;
    QRectF frame() const;

    const Record& record() const { return m_record; }
    /// The record when the layer is of that kind, else null.
    template <class T>
    const T* as() const
    {
        return std::get_if<T>(&m_record);
    }

private:
    Record m_record;
};

/// The `type` attribute of a layer element, matched exactly.
template <>
struct RawTextCases<VraxLayer::Kind> {
    static constexpr std::array<RawTextCase<VraxLayer::Kind>, 5> cases{{
        {VraxLayer::Kind::graphic, "graphic", "graphic"},
        {VraxLayer::Kind::image, "image", "image"},
        {VraxLayer::Kind::textbox, "textbox", "textbox"},
        {VraxLayer::Kind::node, "node", "node"},
        {VraxLayer::Kind::stamp, "stamp", "stamp"},
    }};
};
