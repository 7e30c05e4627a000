#pragma once

#include "presentation/ThemeManager.h"
#include "ui/common/ThemePalette.h"

#include <QDir>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace uitest {

/// Runs `shoot` in each of `themes` with the file its picture goes to
/// ("screenshots/<name>-<theme>.png" in the test's folder of the build tree),
/// and puts the theme back afterwards.
inline void inThemes(
    const QString& name, std::initializer_list<AppTheme> themes, const std::function<void(const QString& file)>& shoot)
{
    const QString folder = QDir::current().filePath(QStringLiteral("screenshots"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const AppTheme saved = ThemeManager::shared().current();
    for (const AppTheme theme : themes) {
        ThemeManager::shared().setCurrent(theme);
        ui::applyTheme(theme);
        shoot(folder + QLatin1Char('/') + name + QLatin1Char('-') + toRaw(theme).toLower() + QStringLiteral(".png"));
    }
    ThemeManager::shared().setCurrent(saved);
    ui::applyTheme(saved);
}

/// Shows the theme for the life of the value, then puts the one before back. Tests
/// that tell an error line from a success line by colour use the light theme: on the
/// brand's blue every text is white, as no other colour reads there.
struct InTheme {
    explicit InTheme(AppTheme theme) { ThemeManager::shared().setCurrent(theme); }
    ~InTheme() { ThemeManager::shared().setCurrent(saved); }
    InTheme(const InTheme&) = delete;
    InTheme& operator=(const InTheme&) = delete;

    AppTheme saved = ThemeManager::shared().current();
};

/// inThemes in the light and then the dark theme.
inline void inLightAndDark(const QString& name, const std::function<void(const QString& file)>& shoot)
{
    inThemes(name, {AppTheme::light, AppTheme::dark}, shoot);
}

} // namespace uitest
