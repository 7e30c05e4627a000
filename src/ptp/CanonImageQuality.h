#pragma once

#include "ptp/CanonImageQualityDataset.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <optional>
#include <vector>

/// The value of the Canon image-quality property (0xD120): the files one shot
/// produces, in the camera's order. Camera profiles store it as JSON and
/// compare it by label, so both are stored data.
struct CanonImageQuality {
    std::vector<CanonImageQualityDataset> datasets;

    static constexpr std::uint32_t kMaxDatasets = 4;
    /// An allowed-value list of 64 or more entries is taken for corrupt.
    static constexpr std::uint32_t kMaxAvailableValues = 63;

    /// One dataset: its full label; RAW then a JPEG: "RAW+" and the JPEG's
    /// shorthand; otherwise the full labels joined by " + ".
    QString label() const;

    /// One value from its byte form: a count of 1 to 4, then per dataset the
    /// words 16, format, size, quality. Absent when malformed; trailing bytes are ignored.
    static std::optional<CanonImageQuality> decode(const QByteArray& data);

    /// The byte form (4 + 16 bytes per dataset), also for counts `decode` refuses.
    QByteArray encode() const;

    /// The allowed values of a list's byte form (a count, then the values end
    /// to end): every value before the first malformed one. Never fails.
    static std::vector<CanonImageQuality> decodeAvailableList(const QByteArray& data);

    /// {"datasets": [{"format", "size", "quality"}, ...]}.
    QJsonObject toJson() const;
    static std::optional<CanonImageQuality> fromJson(const QJsonObject& json);

    friend bool operator==(const CanonImageQuality&, const CanonImageQuality&) = default;
};

size_t qHash(const CanonImageQuality& value, size_t seed = 0);
