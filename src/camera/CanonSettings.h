#pragma once

#include "ptp/CameraSettingLabels.h"
#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

/// The settings of a Canon body as its events report them: the labels of the
/// current values, the labels the body allows now, and the shots left.
struct CanonSettings : CameraSettingLabels {
    QList<CanonImageQuality> availableImageQualities;
    std::uint32_t availableShots = 0;

    /// Reads one GetEvent answer's records in order: writes one "ptp.event"
    /// line per record, applies what property and allowed-value records say,
    /// and gives the object handles that object and transfer-request records
    /// announce, in record order, duplicates kept. The last record for a
    /// property decides; an option list is replaced as a whole.
    QList<std::uint32_t> apply(const std::vector<CanonEvent>& events);

    /// The five labels.
    bool sameValues(const CanonSettings& other) const;
    /// The option lists and the allowed image qualities.
    bool sameOptions(const CanonSettings& other) const;

    /// Labels of allowed values in the body's order, each label once, at its first place.
    static QStringList optionLabels(std::uint16_t propertyCode, const std::vector<std::uint32_t>& values);
    static QStringList optionLabels(const std::vector<CanonImageQuality>& qualities);
};
