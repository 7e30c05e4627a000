/*
 * Turns a failed cut-out into text for people: one fixed sentence per case, with the particular
 * reason joined on when there is one.
 */
#include "compositing/BackgroundRemoverError.h"

namespace BackgroundRemover {

QString errorDescription(RemovalError error)
{
    switch (error) {
    case RemovalError::noImage: return QStringLiteral("Could not get an image from the input");
    case RemovalError::noMaskGenerated: return QStringLiteral("The person segmentation model did not produce a mask");
    case RemovalError::modelUnavailable:
        return QStringLiteral("The person segmentation model is not installed correctly");
    case RemovalError::renderFailed: return QStringLiteral("Failed to render the composited image");
    }
    // Reached only by a value outside the enumerators; with no default label, compilers can warn
    // about an unhandled case.
    return {};
}

} // namespace BackgroundRemover

QString BackgroundRemoverError::message() const
{
    return reason.isEmpty() ? errorDescription() : errorDescription() + QStringLiteral(": ") + reason;
}
