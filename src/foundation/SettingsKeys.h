#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QString>
#include <QStringList>

/// A key of the user defaults with the type its value holds; `DefaultsStore`
/// reads and writes it typed (`defaults.get(SettingsKeys::scanOnly)`). The
/// text is what stored files, backups and event profiles hold: never change it.
template <typename T>
struct SettingsKey {
    using Value = T;

    const char* text;

    QLatin1StringView view() const { return QLatin1StringView(text); }
    QString name() const { return QString::fromLatin1(text); }
};

/// A family of keys that share a leading text: one key per name.
struct SettingsKeyPrefix {
    const char* text;

    QString key(const QString& name) const { return QString::fromLatin1(text) + name; }
};

/// Every key of the user defaults that starts with "pref", and those read in
/// more than one area: the one place their texts are written.
namespace SettingsKeys {

// The settings record (AppSettings), in its declaration order.
inline constexpr SettingsKey<QString> appTheme{"prefAppTheme"};
inline constexpr SettingsKey<QString> cameraSource{"prefCameraSource"};
inline constexpr SettingsKey<bool> useAVCaptureSession{"prefUseAVCaptureSession"};
inline constexpr SettingsKey<bool> continuousShot{"prefContinuousShot"};
inline constexpr SettingsKey<QString> photoDimensions{"prefPhotoDimensions"};
inline constexpr SettingsKey<QString> entryType{"prefEntryType"};
inline constexpr SettingsKey<bool> scanOnly{"prefScanOnly"};
inline constexpr SettingsKey<bool> multipleEntries{"prefMultipleEntries"};
inline constexpr SettingsKey<bool> promptEmailAtEnd{"prefPromptEmailAtEnd"};
inline constexpr SettingsKey<bool> applyOverlay{"prefApplyOverlay"};
inline constexpr SettingsKey<bool> cacheTemplates{"prefCacheTemplates"};
inline constexpr SettingsKey<bool> autoUploadOnLaunch{"prefAutoUploadOnLaunch"};
inline constexpr SettingsKey<bool> uploadAutoRetry{"prefUploadAutoRetry"};
inline constexpr SettingsKey<double> uploadRetryDelay{"prefUploadRetryDelay"}; // seconds
inline constexpr SettingsKey<QString> postUploadAction{"prefPostUploadAction"};
inline constexpr SettingsKey<QString> uploadURL{"prefUploadURL"};
inline constexpr SettingsKey<bool> autoSFTPOnLaunch{"prefAutoSFTPOnLaunch"};
inline constexpr SettingsKey<QString> account{"prefAccount"};
inline constexpr SettingsKey<QString> locationCode{"prefLocationCode"};
inline constexpr SettingsKey<QString> eventName{"prefEventName"};
inline constexpr SettingsKey<qint64> logLevel{"prefLogLevel"};

// Kept beside the record.
/// Bumped when the meaning of a stored photo size changes; an older choice is dropped.
inline constexpr SettingsKey<qint64> photoDimensionsSchemaVersion{"prefPhotoDimensionsSchemaVersion"};
/// The upload destinations as compact JSON (passwords live in the secret store).
inline constexpr SettingsKey<QByteArray> destinations{"prefDestinations"};
/// The older per-kind flags, kept in step with the destinations.
inline constexpr SettingsKey<bool> httpUploadEnabled{"prefHttpUploadEnabled"};
inline constexpr SettingsKey<bool> sftpEnabled{"prefSFTPEnabled"};
/// The outcome and time (seconds since the epoch) of the last SFTP connection test.
inline constexpr SettingsKey<bool> sftpLastTestOk{"prefSFTPLastTestOK"};
inline constexpr SettingsKey<double> sftpLastTestDate{"prefSFTPLastTestDate"};
/// The key of the document archive's password: eight lower-case hexadecimal digits.
inline constexpr SettingsKey<QString> keypw{"prefKeyPW"};
/// The login fields of the last login, text by field name.
inline constexpr SettingsKey<QJsonObject> lastLoginFields{"prefLastLoginFields"};
/// The template sets of the last login as compact JSON.
inline constexpr SettingsKey<QByteArray> templateSets{"prefTemplateSets"};
/// This machine's identity, made once.
inline constexpr SettingsKey<QString> deviceUuid{"prefDeviceUUID"};
inline constexpr SettingsKey<QString> captureViewStyle{"prefCaptureViewStyle"};
inline constexpr SettingsKey<bool> vraxTemplatePreview{"prefVraxTemplatePreview"};
inline constexpr SettingsKey<QString> vraxTemplatePath{"prefVraxTemplatePath"};
/// The template sidebar, shared by the capture screen's settings and the sidebar itself.
inline constexpr SettingsKey<double> vraxSidebarThumbHeight{"captureVraxSidebarThumbHeight"};
inline constexpr SettingsKey<bool> vraxSidebarShowName{"captureVraxSidebarShowName"};
inline constexpr SettingsKey<bool> vraxSidebarVisible{"captureVraxSidebarVisible"};
/// A capture mode profile as compact JSON, one key per profile name.
inline constexpr SettingsKeyPrefix captureModeProfile{"prefCaptureModeProfile_"};

/// The texts of every key above (a prefix as it stands), for checks over all of them.
QStringList allTexts();

} // namespace SettingsKeys
