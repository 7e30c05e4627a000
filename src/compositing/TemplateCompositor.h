#pragma once

#include "compositing/SubjectAdjustment.h"

#include <QImage>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <cstdint>
#include <expected>
#include <optional>

/// Why no composite was drawn.
struct CompositorError {
    enum class Kind : std::uint8_t {
        renderFailed, ///< the canvas could not be allocated
        emptyBackground, ///< the background has no pixels
        emptySubject, ///< the subject has no pixels
        invalidAdjustment, ///< a scale outside (0, kMaxScale], or an offset that is no number
        canvasTooLarge, ///< the background is beyond what a template may be
    };
    Kind kind;

    /// One line for a person; renderFailed reads "Failed to render composited image".
    QString message() const;
    friend bool operator==(const CompositorError&, const CompositorError&) = default;
};

/// Draws one composite: the template background copied as it is (its
/// transparent parts stay transparent), the subject placed on it by a
/// SubjectAdjustment, and an optional overlay stretched over the whole canvas.
/// The canvas has the background's pixel size, within the same limits as a
/// rendered template. Stateless; any thread, several at once.
namespace TemplateCompositor {

/// The largest scale drawn: far beyond any placement, and well within what
/// the painter can draw without its coordinates overflowing.
inline constexpr double kMaxScale = 1000;

std::expected<QImage, CompositorError> composite(const QImage& subject, const QImage& background,
    const std::optional<QImage>& overlay = std::nullopt,
    const SubjectAdjustment& adjustment = SubjectAdjustment::identity);

/// Where the subject is drawn, in canvas pixels with y pointing down: the
/// photo covering the canvas with its proportions kept (aspect fill), scaled
/// by `scale` about the canvas centre, then moved by the offsets (fractions of
/// the canvas's width and height; positive moves right and down).
QRectF placement(const QSizeF& subjectPixels, const QSizeF& canvasPixels, const SubjectAdjustment& adjustment);

} // namespace TemplateCompositor
