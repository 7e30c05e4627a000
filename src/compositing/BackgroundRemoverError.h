#pragma once

#include <QString>

namespace BackgroundRemover {

/// Why a cut-out failed. The compositing screen tells "no subject" apart by
/// noMaskGenerated and goes on with the uncut photo; a broken install
/// (modelUnavailable) is said to the operator instead.
enum class RemovalError {
    noImage, ///< the input has no pixels (a null image, bytes that are no image)
    noMaskGenerated, ///< the networks found no subject in the photo
    modelUnavailable, ///< a network of the segmentation model is missing or cannot be read
    renderFailed, ///< the cut-out could not be made (no memory for it)
};

/// The fixed text of each case.
QString errorDescription(RemovalError error);

} // namespace BackgroundRemover

/// A failed cut-out: its case and, where there is one, the particular reason
/// ("the segmentation model is missing (...)").
struct BackgroundRemoverError {
    BackgroundRemover::RemovalError error;
    QString reason;

    QString errorDescription() const { return BackgroundRemover::errorDescription(error); }
    /// The description, then the reason after a colon when there is one.
    QString message() const;

    friend bool operator==(const BackgroundRemoverError& lhs, BackgroundRemover::RemovalError rhs)
    {
        return lhs.error == rhs;
    }
};
