/*
 * Converts camera profiles to and from JSON, builds their one-line summary and hashes them.
 * Reading is strict: a missing or mistyped required field, or a setting that is present but
 * malformed, rejects the whole record instead of yielding a partial profile. The writer and the
 * reader spell the same keys separately, so a renamed key must change in both or saved files no
 * longer load fully.
 */
#include "profiles/CameraProfile.h"

#include "profiles/ProfileJson.h"

#include <QHashFunctions>
#include <QJsonValue>

#include <cmath>

QJsonObject ProfileSetting::toJson() const
{
    return QJsonObject{{QStringLiteral("raw"), int(raw)}, {QStringLiteral("label"), label}};
}

std::optional<ProfileSetting> ProfileSetting::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue raw = object.value(u"raw");
    const QJsonValue label = object.value(u"label");
    if (!raw.isDouble() || !label.isString())
        return std::nullopt;
    const double number = raw.toDouble();
    // JSON numbers arrive as doubles, so the value is checked before the cast: 5.5 differs from
    // its floor, while -1 and 65536 do not fit 16 bits and casting them would be undefined.
    if (number != std::floor(number) || number < 0 || number > 65535)
        return std::nullopt;
    return ProfileSetting{static_cast<std::uint16_t>(number), label.toString()};
}

// Lists only the settings that are present, in a fixed order. ISO alone gets a prefix, because a
// bare "400" would not say what it is.
QString CameraProfile::summary() const
{
    QStringList parts;
    if (aperture)
        parts.append(aperture->label);
    if (shutterSpeed)
        parts.append(shutterSpeed->label);
    if (iso)
        parts.append(QStringLiteral("ISO ") + iso->label);
    if (whiteBalance)
        parts.append(whiteBalance->label);
    if (imageQuality)
        parts.append(imageQuality->label());
    return ProfileJson::joinSummary(parts);
}

QJsonObject CameraProfile::toJson() const
{
    QJsonObject json{
        {QStringLiteral("id"), ProfileJson::uuidText(id)},
        {QStringLiteral("name"), name},
        {QStringLiteral("createdAt"), ProfileJson::dateText(createdAt)},
        {QStringLiteral("modifiedAt"), ProfileJson::dateText(modifiedAt)},
        {QStringLiteral("sourceCameraManufacturer"), sourceCameraManufacturer},
        {QStringLiteral("sourceCameraModel"), sourceCameraModel},
    };
    // Inserts nothing for an absent setting, which the reader's take() then treats as absent
    // again, so the round trip keeps the difference between unknown and known.
    const auto put = [&json](const char* key, const std::optional<ProfileSetting>& setting) {
        if (setting)
            json.insert(QLatin1StringView(key), setting->toJson());
    };
    put("aperture", aperture);
    put("shutterSpeed", shutterSpeed);
    put("iso", iso);
    put("whiteBalance", whiteBalance);
    if (imageQuality)
        json.insert(QStringLiteral("imageQuality"), imageQuality->toJson());
    return json;
}

std::optional<CameraProfile> CameraProfile::fromJson(const QJsonObject& json)
{
    const auto id = ProfileJson::uuidFrom(json.value(u"id"));
    const auto createdAt = ProfileJson::dateFrom(json.value(u"createdAt"));
    const auto modifiedAt = ProfileJson::dateFrom(json.value(u"modifiedAt"));
    const QJsonValue name = json.value(u"name");
    const QJsonValue manufacturer = json.value(u"sourceCameraManufacturer");
    const QJsonValue model = json.value(u"sourceCameraModel");
    if (!id || !createdAt || !modifiedAt || !name.isString() || !manufacturer.isString() || !model.isString())
        return std::nullopt;
    // Giving the id and both dates here replaces the member defaults, which would otherwise create
    // a fresh id and stamp the current time.
    CameraProfile profile{.id = *id,
        .name = name.toString(),
        .createdAt = *createdAt,
        .modifiedAt = *modifiedAt,
        .sourceCameraManufacturer = manufacturer.toString(),
        .sourceCameraModel = model.toString(),
        .aperture = {},
        .shutterSpeed = {},
        .iso = {},
        .whiteBalance = {},
        .imageQuality = {}};
    // Missing or null is absent; anything else must decode, or the whole record fails.
    const auto take = [&json](const char* key, std::optional<ProfileSetting>& into) {
        const QJsonValue value = json.value(QLatin1StringView(key));
        // Returns true with the target left empty: success here means "nothing wrong", not
        // "found".
        if (value.isUndefined() || value.isNull())
            return true;
        // An "iso" object holding a raw code but no label decodes to nothing, so take() returns
        // false and the profile is rejected.
        into = ProfileSetting::fromJson(value);
        return into.has_value();
    };
    if (!take("aperture", profile.aperture) || !take("shutterSpeed", profile.shutterSpeed) || !take("iso", profile.iso)
        || !take("whiteBalance", profile.whiteBalance))
        return std::nullopt;
    const QJsonValue quality = json.value(u"imageQuality");
    // The same rule as in take(), written out because image quality has its own type.
    if (!quality.isUndefined() && !quality.isNull()) {
        if (!quality.isObject())
            return std::nullopt;
        profile.imageQuality = CanonImageQuality::fromJson(quality.toObject());
        if (!profile.imageQuality)
            return std::nullopt;
    }
    return profile;
}

// Covers both fields that operator== compares, so the same code under two labels counts as two
// different settings.
size_t qHash(const ProfileSetting& setting, size_t seed)
{
    return qHashMulti(seed, setting.raw, setting.label);
}

size_t qHash(const CameraProfile& profile, size_t seed)
{
    // Absent settings contribute 0 and present ones are hashed with seed 1. A present setting
    // could still hash to 0, which only costs a collision.
    const auto setting
        = [](const std::optional<ProfileSetting>& value) { return value ? qHash(*value, 1) : size_t(0); };
    // Equal profiles must hash equally, so a field ever excluded from operator== has to be dropped
    // here too.
    return qHashMulti(seed, profile.id, profile.name, profile.createdAt, profile.modifiedAt,
        profile.sourceCameraManufacturer, profile.sourceCameraModel, setting(profile.aperture),
        setting(profile.shutterSpeed), setting(profile.iso), setting(profile.whiteBalance),
        profile.imageQuality ? qHash(*profile.imageQuality, 1) : size_t(0));
}
