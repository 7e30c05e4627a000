#pragma once

#include "foundation/RawTextEnum.h"

#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// How a picture of a graphic layer fits its frame.
enum class VraxGravity : std::uint8_t {
    fill, ///< stretched to the frame
    resizeAspect, ///< scaled to fit inside, centred: the whole picture shows
    resizeAspectFill, ///< scaled to cover the frame, centred: it overflows on one axis
};

/// The gravity a template's text names: "resizeaspect" and "resizeaspectfill"
/// in any letter case, untrimmed; every other text, and none, is `fill`.
VraxGravity vraxGravity(std::optional<QStringView> text);

/// Where a picture of `pictureSize` is drawn in `frame` under `gravity`:
/// stretched, or scaled with its proportions kept and centred. An empty
/// picture size gives the frame.
QRectF vraxPlacement(const QSizeF& pictureSize, const QRectF& frame, VraxGravity gravity);

/// Raw texts are the case names.
template <>
struct RawTextCases<VraxGravity> {
    static constexpr std::array<RawTextCase<VraxGravity>, 3> cases{{
        {VraxGravity::fill, "fill", "fill"},
        {VraxGravity::resizeAspect, "resizeAspect", "resizeAspect"},
        {VraxGravity::resizeAspectFill, "resizeAspectFill", "resizeAspectFill"},
    }};
};
