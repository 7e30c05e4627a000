#pragma once

#include <QMetaType>
#include <QString>
#include <QVariantMap>

#include <expected>

/// Where and how large the cut-out subject sits on a template. A plain value
/// without bounds; the compositor refuses what it cannot draw.
struct SubjectAdjustment {
    /// Factor on the size at which the photo exactly covers the template (aspect fill).
    double scale = 1.0;
    /// Shift of the subject's centre from the template's, as a fraction of its width; positive moves right.
    double offsetX = 0.0;
    /// The same as a fraction of the template's height; positive moves down.
    double offsetY = 0.0;

    static const SubjectAdjustment identity;

    /// The keyed form: "scale", "offsetX" and "offsetY", each a number.
    QVariantMap keyed() const;
    /// Reads the keyed form; every key is required, whole numbers count.
    static std::expected<SubjectAdjustment, QString> fromKeyed(const QVariantMap& map);
};

inline constexpr SubjectAdjustment SubjectAdjustment::identity{};

Q_DECLARE_METATYPE(SubjectAdjustment)
