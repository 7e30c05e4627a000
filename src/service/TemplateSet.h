#pragma once

#include <QString>
#include <QUuid>
#include <QVariant>

#include <array>
#include <optional>

/// One downloadable template set of the account: a background, an overlay
/// and a live-preview image, each in a landscape and a portrait variant.
/// A plain record; the login fills it and the image cache stores it.
struct TemplateSet {
    QUuid id;
    QString displayTitle;
    qint64 priority = 0;
    QString bgLandscapeURL;
    QString bgPortraitURL;
    QString overlayLandscapeURL;
    QString overlayPortraitURL;
    QString liveLandscapeURL;
    QString livePortraitURL;

    /// The set's folder in the image cache: "template_" and the priority
    /// (sets of equal priority share it).
    QString subfolder() const;

    /// The cache keys of the six images, in the order of the URL fields.
    static inline const std::array<QString, 6> imageKeys{QStringLiteral("bglandscape"),
        QStringLiteral("bgportrait"), QStringLiteral("overlaylandscape"), QStringLiteral("overlayportrait"),
        QStringLiteral("livelandscape"), QStringLiteral("liveportrait")};

    /// The coded form: a dictionary with one key per field, named like the
    /// field; the id as upper-case UUID text.
    QVariantMap toPropertyList() const;
    /// Needs all nine keys with their types; none otherwise.
    static std::optional<TemplateSet> fromPropertyList(const QVariant& value);

    bool operator==(const TemplateSet&) const = default;
};
