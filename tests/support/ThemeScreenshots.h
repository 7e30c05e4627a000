#pragma once

#include "presentation/ThemeManager.h"
#include "support/TestSupport.h"
#include "ui/common/ThemePalette.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>

namespace uitest {

/// Writes `picture` as "<name>.png" into the folder QUORVEX_SCREENSHOTS names,
/// for a person to look at; without it, writes nothing. Nothing compares the
/// pictures (fonts and their smoothing differ from one machine to the next),
/// so a normal run leaves none behind. False for an empty picture or a file
/// that could not be written.
inline bool screenshot(const QImage& picture, const QString& name)
{
    if (picture.isNull())
        return false;
    const QString folder = qEnvironmentVariable("QUORVEX_SCREENSHOTS");
    if (folder.isEmpty())
        return true;
    return QDir().mkpath(folder) && picture.save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

/// The same for what `widget` shows: it is painted in every run, so a fault in painting
/// still fails the test. What a click or a theme change posted (layouts, polish) is
/// handled first, as the event loop does before it paints.
inline bool screenshot(QWidget& widget, const QString& name)
{
    EXPECT_TRUE(testsupport::handlePostedEvents());
    return screenshot(widget.grab().toImage(), name);
}

/// Runs `shoot` in each of `themes` with the name of its picture
/// ("<name>-<theme>", for screenshot()), and puts the theme back afterwards.
inline void inThemes(
    const QString& name, std::initializer_list<AppTheme> themes, const std::function<void(const QString& shot)>& shoot)
{
    const AppTheme saved = ThemeManager::shared().current();
    for (const AppTheme theme : themes) {
        ThemeManager::shared().setCurrent(theme);
        ui::applyTheme(theme);
        shoot(name + QLatin1Char('-') + toRaw(theme).toLower());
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
inline void inLightAndDark(const QString& name, const std::function<void(const QString& shot)>& shoot)
{
    inThemes(name, {AppTheme::light, AppTheme::dark}, shoot);
}

} // namespace uitest
