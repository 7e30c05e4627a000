/*
 * Reads a stored camera source, with `builtin` for unknown text, and rules out `tethered`.
 */
#include "workflow/CameraSource.h"

namespace CameraSources {

CameraSource fromStored(const QString& text)
{
    return fromRaw<CameraSource>(text).value_or(CameraSource::builtin);
}

bool isAvailableOnThisPlatform(CameraSource source)
{
    return source != CameraSource::tethered;
}

} // namespace CameraSources
