#pragma once

#include <QMap>
#include <QString>
#include <QVariantMap>

#include <expected>

/// The colour pass of a composite, applied by ColorAdjuster in a fixed order:
/// auto enhance, colour controls, temperature, highlights and shadows.
struct ColorSettings {
    double brightness = 0.0; ///< added to every channel
    double contrast = 1.0; ///< factor about mid-grey
    double saturation = 1.0; ///< factor on the distance from the grey of the same luma
    double warmth = 0.0; ///< white-point shift: -1 cooler (4500 K) to +1 warmer (8500 K)
    double shadows = 0.0; ///< lifts (positive) or deepens (negative) the shadows
    double highlights = 0.0; ///< pulls the highlights down (positive) or up (negative)
    bool autoEnhance = false;
    /// Colour the cut-out subject alone; ColorAdjuster itself never reads it.
    bool subjectOnly = false;

    static const ColorSettings identity;

    /// True when no colour pass is needed: every number neutral (exactly) and
    /// no auto enhance. `subjectOnly` plays no part; a NaN makes it false.
    bool isIdentity() const;

    /// Exact equality of all eight fields.
    friend bool operator==(const ColorSettings&, const ColorSettings&) = default;

    /// The non-neutral fields as sidecar texts: numbers with three decimals
    /// ("0.250"), booleans as "true"; neutral fields are left out.
    QMap<QString, QString> plistDict() const;

    /// The keyed form: the six numbers and the two booleans, all required.
    QVariantMap keyed() const;
    static std::expected<ColorSettings, QString> fromKeyed(const QVariantMap& map);
};

inline constexpr ColorSettings ColorSettings::identity{};
