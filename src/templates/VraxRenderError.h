#pragma once

#include <QSizeF>
#include <QString>

#include <cstdint>

/// Why a template gave no picture: its canvas is empty, beyond what may be
/// allocated, or could not be allocated.
struct VraxRenderError {
    enum class Kind : std::uint8_t { emptyCanvas, canvasTooLarge, noBitmap };

    Kind kind;
    QSizeF size; ///< the template's size, in template units

    /// One line for a person, naming the size.
    QString message() const;
};
