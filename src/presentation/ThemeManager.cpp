/*
 * Reads and writes the theme choice straight through the defaults store and keeps no copy, so
 * changed() carries no value and followers call current() again.
 */
#include "presentation/ThemeManager.h"

#include "foundation/AppSettings.h"
#include "foundation/DefaultsStore.h"

namespace {

QString themeKey()
{
    return toRaw(AppSettings::CodingKey::appTheme);
}

} // namespace

ThemeManager& ThemeManager::shared()
{
    static ThemeManager manager(DefaultsStore::shared());
    return manager;
}

ThemeManager::ThemeManager(DefaultsStore& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
}

AppTheme ThemeManager::current() const
{
    const QString raw = m_defaults.stringValue(themeKey(), AppSettings::factoryDefaults().appTheme);
    return fromRaw<AppTheme>(raw).value_or(AppTheme::pictavo);
}

void ThemeManager::setCurrent(AppTheme theme)
{
    // Written before the signal: a slot that calls current() would otherwise still read the old
    // theme.
    m_defaults.setValue(themeKey(), toRaw(theme));
    emit changed();
}

void ThemeManager::announceChange()
{
    emit changed();
}
