#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// The orientation a template file's name tells by its last token; `neutral`
/// when the name carries none.
enum class VraxTemplateOrientation : std::uint8_t { landscape, portrait, neutral };

/// "landscape", "portrait" or "neutral", as log lines write them.
QString toRaw(VraxTemplateOrientation orientation);
std::optional<VraxTemplateOrientation> vraxTemplateOrientationFromRaw(QStringView raw);
