#pragma once

#include "ptp/CanonImageQuality.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <cstdint>
#include <optional>

/// One captured camera setting: the camera's own code, which is what is
/// applied, and the label shown when it was captured, for display only.
struct ProfileSetting {
    std::uint16_t raw = 0;
    QString label;

    bool operator==(const ProfileSetting&) const = default;

    QJsonObject toJson() const;
    /// "raw" a whole number 0 to 65535 and "label" a text, both required.
    static std::optional<ProfileSetting> fromJson(const QJsonValue& value);
};

/// A named snapshot of the Canon body's exposure, colour and image-quality
/// settings. An absent setting was not known when captured and is not applied.
struct CameraProfile {
    QUuid id = QUuid::createUuid();
    QString name;
    QDateTime createdAt = QDateTime::currentDateTimeUtc();
    QDateTime modifiedAt = QDateTime::currentDateTimeUtc();
    QString sourceCameraManufacturer;
    QString sourceCameraModel;
    std::optional<ProfileSetting> aperture;
    std::optional<ProfileSetting> shutterSpeed;
    std::optional<ProfileSetting> iso;
    std::optional<ProfileSetting> whiteBalance;
    std::optional<CanonImageQuality> imageQuality;

    bool operator==(const CameraProfile&) const = default;

    /// "f/5.6 • 1/125 • ISO 400 • Daylight", or "Empty".
    QString summary() const;

    /// Absent settings are left out, never written as null.
    QJsonObject toJson() const;
    /// Every required key with its type; a missing or null setting is absent.
    static std::optional<CameraProfile> fromJson(const QJsonObject& json);
};

size_t qHash(const ProfileSetting& setting, size_t seed = 0);
size_t qHash(const CameraProfile& profile, size_t seed = 0);
