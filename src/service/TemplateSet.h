#pragma once

#include <QJsonObject>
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
    /// The cache folder of a set that shares its priority with an earlier set
    /// of the same answer ("template_<priority>_<n>"); empty for the first.
    QString sharedPriorityFolder;

    /// The set's folder in the image cache: "template_" and the priority, or
    /// `sharedPriorityFolder` when set, so sets of equal priority never
    /// overwrite each other's images.
    QString subfolder() const;

    /// The cache keys of the six images, in the order of the URL fields.
    static inline const std::array<QString, 6> imageKeys{QStringLiteral("bglandscape"), QStringLiteral("bgportrait"),
        QStringLiteral("overlaylandscape"), QStringLiteral("overlayportrait"), QStringLiteral("livelandscape"),
        QStringLiteral("liveportrait")};

    /// The address of an image key; empty for any other text (letter case counts).
    QString url(const QString& key) const;
    /// All six addresses equal, exactly; id, title and priority play no part.
    bool hasSameURLs(const TemplateSet& other) const;

    /// The coded form: a dictionary with one key per field, named like the
    /// field; the id as upper-case UUID text. "subfolder" is written only for
    /// a set with a `sharedPriorityFolder`.
    QVariantMap toPropertyList() const;
    /// Needs all nine keys with their types; none otherwise. Other keys are
    /// ignored, except a well-formed "subfolder".
    static std::optional<TemplateSet> fromPropertyList(const QVariant& value);

    /// The same coding as a JSON object (the stored list of sets).
    QJsonObject toJson() const;
    static std::optional<TemplateSet> fromJson(const QJsonValue& value);

    /// "template_<priority>_<n>" for the n-th set (n >= 2) of one priority.
    static QString sharedFolderName(qint64 priority, int n);

    bool operator==(const TemplateSet&) const = default;
};
