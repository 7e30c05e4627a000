#pragma once

#include "compositing/ColorSettings.h"

#include <QImage>
#include <QString>

#include <array>
#include <cstdint>
#include <expected>

/// Why a colour pass gave no picture.
struct ColorAdjustError {
    enum class Kind : std::uint8_t { noBitmap, invalidSettings, renderFailed };
    Kind kind;

    /// One line for a person.
    QString message() const;
};

/// What auto enhance does to a picture: a per-channel gain and offset (a
/// gentle colour balance and a stretch of the tones to the full range),
/// worked out once from the picture's own pixels.
struct AutoEnhancement {
    std::array<float, 3> gain{1, 1, 1};
    std::array<float, 3> offset{0, 0, 0};

    /// Measured on an even sample of at most about a quarter of a million
    /// pixels, transparent ones left out, so a preview-sized copy and the full
    /// picture give practically the same result.
    static AutoEnhancement analyse(const QImage& image);
};

/// Our own colour pass on QImage, in this order: auto enhance, colour
/// controls (saturation, brightness, contrast), temperature, highlights and
/// shadows. Stages at their neutral values cost nothing; the output has the
/// input's pixel size and format family (alpha kept, premultiplied or not).
/// Stateless; any thread, several at once; large pictures are worked in
/// bands on Qt's global thread pool.
namespace ColorAdjuster {

/// The adjusted picture. For settings that are the identity, the input
/// itself (the same shared pixels, nothing converted). A null picture, and
/// settings with a number that is not finite, are refused, never returned as
/// if adjusted.
std::expected<QImage, ColorAdjustError> apply(const ColorSettings& settings, const QImage& image);

/// The same with an auto enhancement measured beforehand (ColorPreview uses
/// it so that the preview and the saved picture get the same one).
std::expected<QImage, ColorAdjustError> apply(
    const ColorSettings& settings, const QImage& image, const AutoEnhancement& enhancement);

/// The longer side of the copy that follows slider drags.
inline constexpr int kPreviewMaxSide = 1280;

/// A copy whose longer side is at most `maxPixelSide` (never enlarged).
QImage previewProxy(const QImage& image, int maxPixelSide = kPreviewMaxSide);

} // namespace ColorAdjuster

/// A picture being coloured on screen: slider drags adjust a preview-sized
/// copy, saving adjusts the full picture, both with one auto enhancement.
class ColorPreview {
public:
    explicit ColorPreview(QImage full, int maxPixelSide = ColorAdjuster::kPreviewMaxSide);

    const QImage& full() const { return m_full; }
    const QImage& proxy() const { return m_proxy; }

    std::expected<QImage, ColorAdjustError> preview(const ColorSettings& settings) const;
    std::expected<QImage, ColorAdjustError> fullSize(const ColorSettings& settings) const;

private:
    QImage m_full;
    QImage m_proxy;
    AutoEnhancement m_enhancement;
};
