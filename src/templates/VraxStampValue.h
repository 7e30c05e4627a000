#pragma once

#include "templates/VraxLayerRecords.h"
#include "templates/VraxStampContext.h"

#include <QString>

#include <optional>

/// The text a stamp layer prints in `context`: its prefix followed by the
/// value its key names, or none when the context has no such value (callers
/// then draw a placeholder). Dates and times follow the user's locale
/// (QLocale()) and the system time zone. No side effects; any thread.
std::optional<QString> resolveStampValue(const VraxStampLayer& layer, const VraxStampContext& context);
