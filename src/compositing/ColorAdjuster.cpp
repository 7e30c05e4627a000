#include "compositing/ColorAdjuster.h"

#include "compositing/RowBands.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

// Rec. 709 luma weights, on the gamma-encoded values the pass works on.
constexpr float kLuma[3] = {0.2126f, 0.7152f, 0.0722f};

constexpr double kNeutralKelvin = 6500;
constexpr double kKelvinPerWarmth = 2000;
// Highlight amount 1 is neutral; a highlights setting of 1 brings it to 0.3.
constexpr double kHighlightPerUnit = 0.7;
// Peak lift of the tone curves: 0.75 keeps them rising for amounts in [-1, 1].
constexpr float kToneStrength = 0.75f;

/// colour' = m * colour + t. The auto, colour-control and temperature stages
/// are all of this form, so they fold into one matrix applied once per pixel.
struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    float t[3] = {0, 0, 0};

    /// This followed by (p, q).
    void then(const float p[3][3], const float q[3])
    {
        Affine out;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                out.m[i][j] = p[i][0] * m[0][j] + p[i][1] * m[1][j] + p[i][2] * m[2][j];
            out.t[i] = p[i][0] * t[0] + p[i][1] * t[1] + p[i][2] * t[2] + q[i];
        }
        *this = out;
    }
    void thenDiagonal(const float gain[3], const float offset[3])
    {
        const float p[3][3] = {{gain[0], 0, 0}, {0, gain[1], 0}, {0, 0, gain[2]}};
        then(p, offset);
    }
};

/// The white of a black body at `kelvin` in sRGB, 0 to 1 (a fit of the
/// Planckian locus good from 1000 K to 40000 K).
std::array<double, 3> whiteAt(double kelvin)
{
    const double t = std::clamp(kelvin, 1000.0, 40000.0) / 100;
    const double red = t <= 66 ? 255 : 329.698727446 * std::pow(t - 60, -0.1332047592);
    const double green
        = t <= 66 ? 99.4708025861 * std::log(t) - 161.1195681661 : 288.1221695283 * std::pow(t - 60, -0.0755148492);
    const double blue = t >= 66 ? 255 : t <= 19 ? 0 : 138.5177312231 * std::log(t - 10) - 305.0447927307;
    // A channel at 0 would divide by zero below; a hair above keeps the gains finite.
    const auto unit = [](double v) { return std::clamp(v, 1.0, 255.0) / 255; };
    return {unit(red), unit(green), unit(blue)};
}

/// Gains that turn a picture lit at the neutral white into one lit at the
/// target: a target above the neutral is bluer light, so the picture warms.
std::array<float, 3> temperatureGains(double warmth)
{
    const auto from = whiteAt(kNeutralKelvin);
    const auto to = whiteAt(kNeutralKelvin + warmth * kKelvinPerWarmth);
    std::array<double, 3> gain{};
    double luma = 0;
    for (int c = 0; c < 3; ++c) {
        gain[c] = from[c] / to[c];
        luma += kLuma[c] * gain[c];
    }
    // Keep the brightness of a grey: only the colour of the light changes.
    return {float(gain[0] / luma), float(gain[1] / luma), float(gain[2] / luma)};
}

struct Pass {
    Affine affine;
    bool tone = false;
    // Ratio of new to old luma, sampled over [0, 1]: a table lookup per pixel
    // instead of a curve and a division (steps of 1/4096 are far below one level).
    static constexpr int kToneSteps = 4096;
    std::vector<float> toneRatios;

    void buildTone(float shadow, float highlight)
    {
        tone = true;
        toneRatios.resize(kToneSteps + 1);
        for (int i = 0; i <= kToneSteps; ++i) {
            // The middle of each step, so dark pixels get their own lift and not that of black.
            const float l = std::max(float(i), 0.5f) / kToneSteps;
            float out = l + shadow * kToneStrength * l * (1 - l) * (1 - l);
            out = out - highlight * kToneStrength * out * out * (1 - out);
            toneRatios[i] = out / l;
        }
    }
    float toneRatio(float luma) const
    {
        // Tones above white keep their value, as the curves end at 1 (and so does a NaN).
        if (!(luma < 1))
            return 1;
        return luma > 0 ? toneRatios[int(luma * kToneSteps)] : toneRatios[0];
    }
};

Pass buildPass(const ColorSettings& s, const AutoEnhancement* enhancement)
{
    Pass pass;
    if (s.autoEnhance && enhancement)
        pass.affine.thenDiagonal(enhancement->gain.data(), enhancement->offset.data());
    if (s.brightness != 0 || s.contrast != 1 || s.saturation != 1) {
        const auto sat = float(s.saturation);
        float mix[3][3];
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j)
                mix[i][j] = (1 - sat) * kLuma[j] + (i == j ? sat : 0);
        }
        const float none[3] = {0, 0, 0};
        pass.affine.then(mix, none);
        // Brightness is added, then contrast scales about mid-grey.
        const auto k = float(s.contrast);
        const float gain[3] = {k, k, k};
        const float shift = (float(s.brightness) - 0.5f) * k + 0.5f;
        const float offset[3] = {shift, shift, shift};
        pass.affine.thenDiagonal(gain, offset);
    }
    if (s.warmth != 0) {
        const auto gain = temperatureGains(s.warmth);
        const float none[3] = {0, 0, 0};
        pass.affine.thenDiagonal(gain.data(), none);
    }
    if (s.shadows != 0 || s.highlights != 0) {
        pass.buildTone(float(s.shadows), float(s.highlights * kHighlightPerUnit));
    }
    return pass;
}

inline int toByte(float v)
{
    // Written so that a NaN gives 0 rather than an undefined conversion.
    return v > 0 ? int(std::min(v, 1.0f) * 255.0f + 0.5f) : 0;
}

template <bool premultiplied, bool tone>
void adjustRows(const QImage& source, QImage& target, const Pass& pass, int first, int last)
{
    constexpr float kInv255 = 1.0f / 255.0f;
    const Affine& a = pass.affine;
    const int width = source.width();
    for (int y = first; y < last; ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            const int alpha = qAlpha(p);
            if (premultiplied && alpha == 0) {
                out[x] = 0;
                continue;
            }
            const float unscale = premultiplied ? kInv255 * 255.0f / float(alpha) : kInv255;
            const float r = float(qRed(p)) * unscale, g = float(qGreen(p)) * unscale, b = float(qBlue(p)) * unscale;
            float nr = a.m[0][0] * r + a.m[0][1] * g + a.m[0][2] * b + a.t[0];
            float ng = a.m[1][0] * r + a.m[1][1] * g + a.m[1][2] * b + a.t[1];
            float nb = a.m[2][0] * r + a.m[2][1] * g + a.m[2][2] * b + a.t[2];
            if constexpr (tone) {
                const float luma = std::max(0.0f, kLuma[0] * nr + kLuma[1] * ng + kLuma[2] * nb);
                const float ratio = pass.toneRatio(luma);
                nr *= ratio;
                ng *= ratio;
                nb *= ratio;
            }
            if constexpr (premultiplied) {
                // Clamped before the alpha goes back in, so no channel exceeds the alpha.
                const float rescale = float(alpha) * kInv255;
                nr = std::clamp(nr, 0.0f, 1.0f) * rescale;
                ng = std::clamp(ng, 0.0f, 1.0f) * rescale;
                nb = std::clamp(nb, 0.0f, 1.0f) * rescale;
            }
            out[x] = qRgba(toByte(nr), toByte(ng), toByte(nb), alpha);
        }
    }
}

/// Formats the pass reads directly; anything else is converted first.
QImage::Format workingFormat(const QImage& image)
{
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied: return image.format();
    default: return image.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    }
}

std::expected<QImage, ColorAdjustError> run(
    const ColorSettings& settings, const QImage& image, const AutoEnhancement* enhancement)
{
    if (image.isNull())
        return std::unexpected(ColorAdjustError{ColorAdjustError::Kind::noBitmap});
    if (settings.isIdentity())
        return image;
    for (double value : {settings.brightness, settings.contrast, settings.saturation, settings.warmth, settings.shadows,
             settings.highlights}) {
        if (!std::isfinite(value))
            return std::unexpected(ColorAdjustError{ColorAdjustError::Kind::invalidSettings});
    }
    AutoEnhancement measured;
    if (settings.autoEnhance && !enhancement) {
        measured = AutoEnhancement::analyse(image);
        enhancement = &measured;
    }
    const Pass pass = buildPass(settings, enhancement);
    const QImage source = image.convertToFormat(workingFormat(image));
    QImage target(source.size(), source.format());
    if (source.isNull() || target.isNull())
        return std::unexpected(ColorAdjustError{ColorAdjustError::Kind::renderFailed});
    target.setDotsPerMeterX(image.dotsPerMeterX());
    target.setDotsPerMeterY(image.dotsPerMeterY());
    const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
    RowBands::forEach(source.height(), [&](int first, int last) {
        if (premultiplied)
            pass.tone ? adjustRows<true, true>(source, target, pass, first, last)
                      : adjustRows<true, false>(source, target, pass, first, last);
        else
            pass.tone ? adjustRows<false, true>(source, target, pass, first, last)
                      : adjustRows<false, false>(source, target, pass, first, last);
    });
    return target;
}

} // namespace

QString ColorAdjustError::message() const
{
    switch (kind) {
    case Kind::noBitmap: return QStringLiteral("The picture to colour has no pixels");
    case Kind::invalidSettings: return QStringLiteral("A colour setting is not a number");
    case Kind::renderFailed: return QStringLiteral("Not enough memory to colour the picture");
    }
    return {};
}

AutoEnhancement AutoEnhancement::analyse(const QImage& image)
{
    AutoEnhancement out;
    if (image.isNull())
        return out;
    const QImage source = image.convertToFormat(QImage::Format_ARGB32);
    constexpr double kSamples = 250'000;
    const int step = std::max(1, int(std::sqrt(double(source.width()) * source.height() / kSamples)));
    std::array<qint64, 256> histogram{};
    double sum[3] = {0, 0, 0};
    qint64 count = 0;
    for (int y = step / 2; y < source.height(); y += step) {
        const auto* row = reinterpret_cast<const QRgb*>(source.constScanLine(y));
        for (int x = step / 2; x < source.width(); x += step) {
            const QRgb p = row[x];
            // Transparent pixels (around a cut-out subject) say nothing about its colours.
            if (qAlpha(p) < 128)
                continue;
            const int luma
                = std::clamp(int(kLuma[0] * qRed(p) + kLuma[1] * qGreen(p) + kLuma[2] * qBlue(p) + 0.5f), 0, 255);
            ++histogram[luma];
            sum[0] += qRed(p);
            sum[1] += qGreen(p);
            sum[2] += qBlue(p);
            ++count;
        }
    }
    if (count == 0)
        return out;

    // A gentle grey-world balance: half way towards equal channel means, by at most 10 %.
    const double mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    const double grey = kLuma[0] * mean[0] + kLuma[1] * mean[1] + kLuma[2] * mean[2];
    for (int c = 0; c < 3; ++c) {
        const double full = mean[c] > 0 ? grey / mean[c] : 1.0;
        out.gain[c] = float(std::clamp(1 + (full - 1) / 2, 0.9, 1.1));
    }

    // Stretch the tones between the 0.5th and 99.5th percentile to the full
    // range, at most twofold, so a nearly flat picture is not blown into noise.
    const qint64 clip = count / 200;
    int low = 0, high = 255;
    for (qint64 seen = 0; low < 255 && seen + histogram[low] <= clip; ++low)
        seen += histogram[low];
    for (qint64 seen = 0; high > 0 && seen + histogram[high] <= clip; --high)
        seen += histogram[high];
    if (high > low) {
        const double stretch = std::min(255.0 / (high - low), 2.0);
        const double spare = 255.0 - (high - low) * stretch; // centres a capped stretch
        const double shift = (spare / 2 - low * stretch) / 255;
        for (int c = 0; c < 3; ++c) {
            out.gain[c] = float(out.gain[c] * stretch);
            out.offset[c] = float(shift);
        }
    }
    return out;
}

namespace ColorAdjuster {

std::expected<QImage, ColorAdjustError> apply(const ColorSettings& settings, const QImage& image)
{
    return run(settings, image, nullptr);
}

std::expected<QImage, ColorAdjustError> apply(
    const ColorSettings& settings, const QImage& image, const AutoEnhancement& enhancement)
{
    return run(settings, image, &enhancement);
}

QImage previewProxy(const QImage& image, int maxPixelSide)
{
    const int longer = std::max(image.width(), image.height());
    if (image.isNull() || maxPixelSide <= 0 || longer <= maxPixelSide)
        return image;
    return image.scaled(QSize(maxPixelSide, maxPixelSide), Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

} // namespace ColorAdjuster

ColorPreview::ColorPreview(QImage full, int maxPixelSide)
    : m_full(std::move(full))
    , m_proxy(ColorAdjuster::previewProxy(m_full, maxPixelSide))
    , m_enhancement(AutoEnhancement::analyse(m_proxy))
{
}

std::expected<QImage, ColorAdjustError> ColorPreview::preview(const ColorSettings& settings) const
{
    return ColorAdjuster::apply(settings, m_proxy, m_enhancement);
}

std::expected<QImage, ColorAdjustError> ColorPreview::fullSize(const ColorSettings& settings) const
{
    return ColorAdjuster::apply(settings, m_full, m_enhancement);
}
