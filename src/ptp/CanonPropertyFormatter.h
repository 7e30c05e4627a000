#pragma once

#include "ptp/PTPValue.h"

#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>

/// Turns Canon property values into the labels the screens show, and back.
namespace CanonPropertyFormatter {

/// The table label for ISO, aperture, shutter speed and white balance
/// (unsigned values, low 16 bits); the value's text form otherwise.
QString label(std::uint16_t code, const PTPValue& value);

/// The value to write for a label of one of the four tables; absent for other codes.
std::optional<PTPValue> rawValue(std::uint16_t code, QStringView label);

} // namespace CanonPropertyFormatter
