/*
 * Moves the settings record between the user defaults, the cached m_current and JSON. Reads lay
 * the stored values over the factory defaults. Apply and import store the record first and reset
 * removes the stored values; then all three go through replaced(), which updates the cache, the
 * log level and the listeners. snapshot() and reload() refresh the cache without announcing a
 * replacement.
 */
#include "presentation/AppSettingsStore.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/ServiceEndpoint.h"
#include "presentation/ThemeManager.h"

#include <QJsonDocument>

#include <cmath>

namespace {

// What an operator could not have stored through the screens.
std::optional<SettingsCodingError> unusableValue(const AppSettings& settings)
{
    using Key = AppSettings::CodingKey;
    // Only the verdict is used here; the URL text stays as it was given.
    if (const auto url = ServiceEndpoint::validatedUploadURL(settings.uploadURL); !url) {
        return SettingsCodingError{SettingsCodingError::Kind::badValue, toRaw(Key::uploadURL), url.error()};
    }
    // The finite check is needed because NaN is not less than zero and would pass the second test.
    if (!std::isfinite(settings.uploadRetryDelay) || settings.uploadRetryDelay < 0) {
        return SettingsCodingError{SettingsCodingError::Kind::badValue, toRaw(Key::uploadRetryDelay),
            QStringLiteral("a retry delay must be zero seconds or more.")};
    }
    return std::nullopt;
}

} // namespace

AppSettingsStore& AppSettingsStore::shared()
{
    static AppSettingsStore store(DefaultsStore::shared(), ThemeManager::shared());
    return store;
}

// m_current is read through m_defaults, so m_defaults must stay declared before it.
AppSettingsStore::AppSettingsStore(DefaultsStore& defaults, ThemeManager& themeManager, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_themeManager(themeManager)
    , m_current(readFromDefaults())
{
}

void AppSettingsStore::registerDefaults(DefaultsStore& defaults)
{
    defaults.registerDefaults(AppSettings::factoryDefaults().toJson());
}

void AppSettingsStore::registerDefaults()
{
    registerDefaults(DefaultsStore::shared());
}

AppSettings AppSettingsStore::readFromDefaults() const
{
    // Starting from the factory record means that a key with no value still has one when
    // fromJson() checks the whole.
    QJsonObject values = AppSettings::factoryDefaults().toJson();
    for (const QString& key : AppSettings::keys()) {
        const QJsonValue value = m_defaults.value(key);
        if (!value.isUndefined())
            values.insert(key, value);
    }
    auto settings = AppSettings::fromJson(values);
    if (!settings) {
        // One unreadable key gives the factory defaults for the whole record;
        // the stored values stay until the next apply, import or reset.
        Log::shared().error("settings",
            QStringLiteral("Stored settings unreadable, using the factory defaults for all settings: %1")
                .arg(settings.error().message()));
        return AppSettings::factoryDefaults();
    }
    // Applied on reading as well as on writing, since screens store their keys directly and bypass
    // applySettings().
    settings->uploadRetryDelay = AppSettings::heldUploadRetryDelay(settings->uploadRetryDelay);
    return *settings;
}

void AppSettingsStore::writeToDefaults(const AppSettings& settings)
{
    m_defaults.setValues(settings.toJson());
}

void AppSettingsStore::setCurrent(const AppSettings& settings)
{
    m_current = settings;
    emit currentChanged();
}

void AppSettingsStore::replaced(const AppSettings& settings)
{
    // The cache comes first, so whoever reacts to the theme change or settingsReplaced finds the
    // new record in current().
    setCurrent(settings);
    // A stored level outside the three reads as info, as at start-up.
    Log::shared().setMinimumLevel(logLevelFromRaw(settings.logLevel).value_or(LogLevel::info));
    m_themeManager.announceChange();
    emit settingsReplaced();
}

QStringList AppSettingsStore::loginKeys()
{
    return {toRaw(AppSettings::CodingKey::account), toRaw(AppSettings::CodingKey::locationCode)};
}

AppSettings AppSettingsStore::snapshot()
{
    AppSettings settings = readFromDefaults();
    // Signals only on a real difference, so repeated snapshots do not wake the listeners of
    // currentChanged.
    if (settings != m_current)
        setCurrent(settings);
    return settings;
}

void AppSettingsStore::applySettings(const AppSettings& settings)
{
    AppSettings copy = settings;
    // The copy is what gets stored and announced, so the cache matches the defaults even where a
    // value was adjusted.
    copy.uploadRetryDelay = AppSettings::heldUploadRetryDelay(copy.uploadRetryDelay);
    if (copy.cameraSource == QLatin1StringView("tethered"))
        copy.cameraSource = QStringLiteral("ptpCamera");
    writeToDefaults(copy);
    replaced(copy);
}

void AppSettingsStore::resetToDefaults()
{
    // The values are removed rather than overwritten, so the keys fall back to what
    // registerDefaults() registered.
    m_defaults.removeValues(AppSettings::keys());
    replaced(AppSettings::factoryDefaults());
}

QByteArray AppSettingsStore::exportJSON()
{
    // Taken from snapshot() because m_current may lag behind a key that a screen has written.
    QJsonObject json = snapshot().toJson();
    for (const QString& key : loginKeys())
        json.remove(key);
    return QJsonDocument(json).toJson(QJsonDocument::Indented);
}

std::expected<void, SettingsCodingError> AppSettingsStore::importJSON(const QByteArray& json)
{
    auto object = AppSettings::parseObject(json);
    // Up to the write below, each failure returns early and leaves the defaults and the cache
    // untouched.
    if (!object)
        return std::unexpected(object.error());
    // The login stays the one of this machine, whatever the file says.
    for (const QString& key : loginKeys())
        object->insert(key, m_defaults.stringValue(key));
    // Parsed after the login is filled in, so a file made by exportJSON(), which lacks those two
    // keys, can still be complete.
    auto settings = AppSettings::fromJson(*object);
    if (!settings)
        return std::unexpected(settings.error());
    // Must run before the delay is adjusted, so that a negative delay in the file is reported and
    // not quietly changed.
    if (auto unusable = unusableValue(*settings))
        return std::unexpected(*unusable);
    settings->uploadRetryDelay = AppSettings::heldUploadRetryDelay(settings->uploadRetryDelay);
    writeToDefaults(*settings);
    replaced(*settings);
    return {};
}

void AppSettingsStore::reload()
{
    // Emits currentChanged even when nothing differs, and leaves the log level and theme alone.
    setCurrent(readFromDefaults());
}
