#include "compositing/BackgroundRemoverError.h"

namespace BackgroundRemover {

QString errorDescription(RemovalError error)
{
    switch (error) {
    case RemovalError::noCGImage: return QStringLiteral("Could not get CGImage from input");
    case RemovalError::noMaskGenerated: return QStringLiteral("Vision did not produce a segmentation mask");
    case RemovalError::renderFailed: return QStringLiteral("Failed to render the composited image");
    }
    return {};
}

} // namespace BackgroundRemover

QString BackgroundRemoverError::message() const
{
    return reason.isEmpty() ? errorDescription() : errorDescription() + QStringLiteral(": ") + reason;
}
