#pragma once

#include <QJsonObject>
#include <QString>

#include <cstdint>
#include <map>
#include <optional>

/// One file of a shot as the Canon image-quality property describes it.
struct CanonImageQualityDataset {
    /// 6 is a RAW file; every other value is taken for a JPEG.
    std::uint32_t format = 0;
    std::uint32_t size = 0;
    std::uint32_t quality = 0;

    static constexpr std::uint32_t kRawFormat = 6;

    static const std::map<std::uint32_t, QString>& sizeLabels();
    static const std::map<std::uint32_t, QString>& qualityLabels();

    /// "RAW", or "Jpeg " + size + quality ("Jpeg LargeFine", "Jpeg Small Fine").
    QString fullLabel() const;
    /// The short JPEG code used after "RAW+" ("L1", "M2", "S11").
    QString shorthand() const;

    /// {"format": n, "size": n, "quality": n}: the form camera profiles store.
    QJsonObject toJson() const;
    /// Absent unless all three keys hold whole numbers in the unsigned 32-bit range.
    static std::optional<CanonImageQualityDataset> fromJson(const QJsonObject& json);

    friend bool operator==(const CanonImageQualityDataset&, const CanonImageQualityDataset&) = default;
};

size_t qHash(const CanonImageQualityDataset& dataset, size_t seed = 0);
