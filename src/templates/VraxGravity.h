#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// How a picture of a graphic layer fits its frame.
enum class VraxGravity : std::uint8_t {
    fill,             ///< stretched to the frame
    resizeAspect,     ///< scaled to fit inside, centred: the whole picture shows
    resizeAspectFill, ///< scaled to cover the frame, centred: it overflows on one axis
};

/// The gravity a template's text names: "resizeaspect" and "resizeaspectfill"
/// in any letter case, untrimmed; every other text, and none, is `fill`.
VraxGravity vraxGravity(std::optional<QStringView> text);

/// The case's name: "fill", "resizeAspect", "resizeAspectFill".
QString toRaw(VraxGravity gravity);
std::optional<VraxGravity> vraxGravityFromRaw(QStringView raw);
