#pragma once

#include "foundation/AppTheme.h"
#include "foundation/EntryType.h"
#include "foundation/LogLevel.h"
#include "foundation/PostUploadAction.h"
#include "foundation/ServiceEndpoint.h"
#include "foundation/SettingsKeys.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <expected>

/// Why a settings JSON document could not be read; names the offending key.
struct SettingsCodingError {
    enum class Kind { notJson, notAnObject, missingKey, wrongType, badValue };
    Kind kind{};
    QString key;
    QString detail;

    QString message() const;
};

/// The 21 user settings. Each lives in the user defaults under its own key, and
/// the same keys name them in the JSON export and in event profiles. Settings
/// that hold an enumeration keep its raw value unchecked; each reader decides
/// what a value outside the enumeration means.
///
/// An aggregate: `AppSettings{.logLevel = 2}` gives the defaults for every field left out.
struct AppSettings {
    QString appTheme = toRaw(AppTheme::pictavo);
    QString cameraSource = QStringLiteral("builtin");
    bool useAVCaptureSession = true;
    bool continuousShot = false;
    QString photoDimensions{}; // "<width>x<height>", empty when none is chosen
    QString entryType = toRaw(EntryType::basecode);
    bool scanOnly = false;
    bool multipleEntries = false;
    bool promptEmailAtEnd = false;
    bool applyOverlay = true;
    bool cacheTemplates = true;
    bool autoUploadOnLaunch = false;
    bool uploadAutoRetry = true;
    double uploadRetryDelay = 30; // seconds
    QString postUploadAction = toRaw(PostUploadAction::deleteFiles);
    QString uploadURL = ServiceEndpoint::factoryUploadURL();
    bool autoSFTPOnLaunch = true;
    QString account{};
    QString locationCode{};
    QString eventName{};
    qint64 logLevel = toRaw(LogLevel::info);

    /// One key per field, in declaration order.
    enum class CodingKey {
        appTheme,
        cameraSource,
        useAVCaptureSession,
        continuousShot,
        photoDimensions,
        entryType,
        scanOnly,
        multipleEntries,
        promptEmailAtEnd,
        applyOverlay,
        cacheTemplates,
        autoUploadOnLaunch,
        uploadAutoRetry,
        uploadRetryDelay,
        postUploadAction,
        uploadURL,
        autoSFTPOnLaunch,
        account,
        locationCode,
        eventName,
        logLevel,
    };
    static constexpr int kKeyCount = 21;

    /// The retry delays a destination may hold, in seconds: at least one, so
    /// a failing server is not hammered, and at most a day. A delay from a
    /// file (an import, the stored destinations) is held to them.
    static constexpr double kShortestUploadRetryDelay = 1;
    static constexpr double kLongestUploadRetryDelay = 24 * 60 * 60;
    /// `seconds` held to that range; one that is no number gives the factory delay.
    static double heldUploadRetryDelay(double seconds);

    /// The key texts (`SettingsKeys::appTheme`, ...) in declaration order.
    static const QStringList& keys();

    /// The one place the defaults are fixed; equal to `AppSettings{}`.
    static const AppSettings& factoryDefaults();

    /// All 21 keys, every time, with their JSON types.
    QJsonObject toJson() const;
    /// Needs all 21 keys with their own types; other keys are ignored. A whole
    /// number is accepted for the retry delay, a fraction is not for the log level.
    static std::expected<AppSettings, SettingsCodingError> fromJson(const QJsonObject& object);
    static std::expected<AppSettings, SettingsCodingError> fromJson(const QByteArray& json);
    /// The JSON object of a settings file, before its keys are read.
    static std::expected<QJsonObject, SettingsCodingError> parseObject(const QByteArray& json);

    bool operator==(const AppSettings&) const = default;
};

/// The key text of a field (`SettingsKeys::appTheme`, ...).
QString toRaw(AppSettings::CodingKey key);
/// Exact, case-sensitive match of one of the 21 key texts.
std::optional<AppSettings::CodingKey> codingKeyFromRaw(QStringView text);

/// Feeds the 21 fields in declaration order.
size_t qHash(const AppSettings& settings, size_t seed = 0);
