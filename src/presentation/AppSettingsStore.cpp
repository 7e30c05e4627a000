#include "presentation/AppSettingsStore.h"

#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "presentation/ThemeManager.h"

#include <QJsonDocument>

AppSettingsStore& AppSettingsStore::shared()
{
    static AppSettingsStore store(DefaultsStore::shared(), ThemeManager::shared());
    return store;
}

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

void AppSettingsStore::nudgeObservers()
{
    m_themeManager.announceChange();
}

AppSettings AppSettingsStore::snapshot()
{
    AppSettings settings = readFromDefaults();
    if (settings != m_current)
        setCurrent(settings);
    return settings;
}

void AppSettingsStore::applySettings(const AppSettings& settings)
{
    AppSettings copy = settings;
    if (copy.cameraSource == QLatin1StringView("tethered"))
        copy.cameraSource = QStringLiteral("ptpCamera");
    writeToDefaults(copy);
    setCurrent(copy);
    nudgeObservers();
}

void AppSettingsStore::resetToDefaults()
{
    m_defaults.removeValues(AppSettings::keys());
    setCurrent(AppSettings::factoryDefaults());
    nudgeObservers();
}

QByteArray AppSettingsStore::exportJSON()
{
    return QJsonDocument(snapshot().toJson()).toJson(QJsonDocument::Indented);
}

std::expected<void, SettingsCodingError> AppSettingsStore::importJSON(const QByteArray& json)
{
    auto settings = AppSettings::fromJson(json);
    if (!settings)
        return std::unexpected(settings.error());
    writeToDefaults(*settings);
    setCurrent(*settings);
    nudgeObservers();
    return {};
}

void AppSettingsStore::reload()
{
    setCurrent(readFromDefaults());
}
