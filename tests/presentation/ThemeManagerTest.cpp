/*
 * Checks the app's theme from the stored setting to the colours on screen. The fixture tests work
 * on a real defaults file in a temporary directory: they write the setting directly, through the
 * theme manager or through the settings store, and then compare the current theme, the stored text
 * and the number of change signals. The tests without a fixture cover the theme's names and raw
 * values, the exact palettes, and the contrast of text against its ground.
 */
#include "presentation/ThemeManager.h"
#include "foundation/Bundle.h"
#include "foundation/DefaultsStore.h"
#include "presentation/AppSettingsStore.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Members are built in the order declared, and each needs the one before: the defaults file lies
// in dir, and the manager refers to defaults. GoogleTest makes a new fixture for each test, so no
// stored theme carries over.
class ThemeManagerTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ThemeManager themes{defaults};
    const QString key = QStringLiteral("prefAppTheme");
};

TEST_F(ThemeManagerTest, ReadsTheStoredTextWithTheBrandThemeAsFallback)
{
    EXPECT_EQ(themes.current(), AppTheme::pictavo); // nothing stored, nothing registered

    // The stored text must match exactly: "light" in lower case falls back just as an unknown
    // name, an empty text or a number does.
    const struct {
        QJsonValue stored;
        AppTheme expected;
    } cases[] = {
        {"Light", AppTheme::light},
        {"Dark", AppTheme::dark},
        {"Pictavo", AppTheme::pictavo},
        {"Blue", AppTheme::pictavo},
        {"light", AppTheme::pictavo},
        {"", AppTheme::pictavo},
        {3, AppTheme::pictavo},
    };
    for (const auto& c : cases) {
        // The value is written past the theme manager, so current() has to reflect the store and
        // not a theme remembered from the previous case.
        defaults.setValue(key, c.stored);
        EXPECT_EQ(themes.current(), c.expected) << c.stored.toString().toStdString();
        EXPECT_EQ(defaults.value(key), c.stored); // reading never rewrites
    }
}

TEST_F(ThemeManagerTest, EveryWriteStoresAndAnnounces)
{
    QSignalSpy spy(&themes, &ThemeManager::changed);
    themes.setCurrent(AppTheme::dark);
    EXPECT_EQ(defaults.value(key), QJsonValue("Dark"));
    EXPECT_EQ(spy.count(), 1);
    // Setting the theme that is already current still announces it, which raises the count to 2.
    themes.setCurrent(AppTheme::dark);
    EXPECT_EQ(defaults.value(key), QJsonValue("Dark"));
    EXPECT_EQ(spy.count(), 2);
    // Goes through Qt's property system by name. setProperty() returns false if no such property
    // is declared, and the write must announce itself like a direct call.
    EXPECT_TRUE(themes.setProperty("current", QVariant::fromValue(AppTheme::light)));
    EXPECT_EQ(themes.current(), AppTheme::light);
    EXPECT_EQ(spy.count(), 3);
}

TEST_F(ThemeManagerTest, FollowsTheSettingsStoreAtOnce)
{
    AppSettingsStore::registerDefaults(defaults);
    // The settings store is given the same theme manager, so applying settings must reach it
    // without a restart or a second call.
    AppSettingsStore store(defaults, themes);
    QSignalSpy spy(&themes, &ThemeManager::changed);
    AppSettings dark;
    dark.appTheme = QStringLiteral("Dark");
    store.applySettings(dark);
    EXPECT_EQ(themes.current(), AppTheme::dark);
    // Applying a whole set of settings announces the theme once, not once per setting.
    EXPECT_EQ(spy.count(), 1);
}

TEST(AppThemeTest, CasesRawValuesAndNames)
{
    const auto all = allCases<AppTheme>();
    // A fourth theme makes this fail. The lists of themes in the tests below are written out by
    // hand and would need it too.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], AppTheme::pictavo);
    EXPECT_EQ(all[1], AppTheme::light);
    EXPECT_EQ(all[2], AppTheme::dark);
    EXPECT_EQ(toRaw(AppTheme::pictavo), QStringLiteral("Pictavo"));
    EXPECT_EQ(toRaw(AppTheme::light), QStringLiteral("Light"));
    EXPECT_EQ(toRaw(AppTheme::dark), QStringLiteral("Dark"));
    // The match is case-sensitive, and a text that names no theme gives no value; choosing a
    // fallback is left to the caller.
    EXPECT_EQ(fromRaw<AppTheme>(u"Dark"), AppTheme::dark);
    EXPECT_EQ(fromRaw<AppTheme>(u"DARK"), std::nullopt);

    // The shown name of this theme is the app's name, while its raw value stays "Pictavo". Stored
    // settings hold the raw value, so the two cannot be swapped.
    EXPECT_EQ(displayName(AppTheme::pictavo), Bundle::main().appName());
    EXPECT_EQ(displayName(AppTheme::pictavo), QStringLiteral("Quorvex"));
    EXPECT_EQ(displayName(AppTheme::light), QStringLiteral("Light"));
    EXPECT_EQ(displayName(AppTheme::dark), QStringLiteral("Dark"));

    // The brand theme counts as dark for the colour scheme, yet it alone paints its own form
    // background.
    EXPECT_EQ(colorScheme(AppTheme::pictavo), ColorScheme::dark);
    EXPECT_EQ(colorScheme(AppTheme::light), ColorScheme::light);
    EXPECT_EQ(colorScheme(AppTheme::dark), ColorScheme::dark);
    EXPECT_TRUE(paintsCustomFormBackground(AppTheme::pictavo));
    EXPECT_FALSE(paintsCustomFormBackground(AppTheme::light));
    EXPECT_FALSE(paintsCustomFormBackground(AppTheme::dark));
}

TEST(AppThemeTest, Palettes)
{
    // The first three are the grounds or accents that tell the themes apart. They are spelled out
    // as numbers here so that a changed palette is noticed.
    const QColor brand(15, 110, 175), night(25, 25, 40), lightBlue(100, 160, 255);
    const QColor white(Qt::white), black(Qt::black);
    const struct {
        AppTheme theme;
        QColor background, foreground, accent, buttonBackground, buttonForeground, statusActive, statusSuccess,
            statusWarning, statusError;
    } cases[] = {
        {AppTheme::pictavo, brand, white, white, white, brand, white, QColor(140, 255, 170), QColor(255, 210, 80),
            QColor(255, 150, 150)},
        {AppTheme::light, white, black, brand, brand, white, SystemColors::blue(ColorScheme::light),
            SystemColors::green(ColorScheme::light), SystemColors::orange(ColorScheme::light),
            SystemColors::red(ColorScheme::light)},
        {AppTheme::dark, night, white, lightBlue, lightBlue, night, lightBlue, SystemColors::green(ColorScheme::dark),
            SystemColors::orange(ColorScheme::dark), SystemColors::red(ColorScheme::dark)},
    };
    for (const auto& c : cases) {
        // Names the theme in each failure message, since the same expectations run for all of
        // them.
        SCOPED_TRACE(toRaw(c.theme).toStdString());
        const ThemePalette& p = palette(c.theme);
        EXPECT_EQ(p.background, c.background);
        EXPECT_EQ(p.foreground, c.foreground);
        EXPECT_EQ(p.accent, c.accent);
        EXPECT_EQ(p.buttonBackground, c.buttonBackground);
        EXPECT_EQ(p.buttonForeground, c.buttonForeground);
        EXPECT_EQ(p.statusActive, c.statusActive);
        EXPECT_EQ(p.statusSuccess, c.statusSuccess);
        EXPECT_EQ(p.statusWarning, c.statusWarning);
        EXPECT_EQ(p.statusError, c.statusError);
        // Has no column in the table because it equals the foreground in each theme.
        EXPECT_EQ(p.secondaryButtonForeground, c.foreground);
        // The veils are the foreground's own colour at reduced opacity.
        for (const auto& [veil, alpha] : {std::pair{p.secondaryForeground, 0.7}, {p.tertiaryForeground, 0.4}}) {
            // rgb() leaves the opacity out, so this compares the colour alone.
            EXPECT_EQ(veil.rgb(), c.foreground.rgb());
            // The tolerance leaves room for an opacity rounded to a step of 1/255: 0.7 × 255 is
            // 178.5, and 179/255 is about 0.702.
            EXPECT_NEAR(veil.alphaF(), alpha, 0.003);
        }
        // A secondary button is a veil that keeps the text on it readable: dark on the brand's blue.
        EXPECT_EQ(p.secondaryButtonBackground.rgb(), p.veil.rgb());
        EXPECT_NEAR(p.secondaryButtonBackground.alphaF(), 0.2, 0.003);
        for (const QColor& opaque : {p.background, p.foreground, p.accent, p.buttonForeground, p.statusError})
            EXPECT_EQ(opaque.alpha(), 255);
    }
}

// Every text role reads at 4.5:1 on the theme's ground, a secondary button's title on
// its veil, a selection's text on it; on the brand's blue only white is possible, which reads at 5.43:1,
// and still at 4.5:1 where a small text's strokes reach only 88 % of white (as the screen shows them).
TEST(AppThemeTest, TextRolesRead)
{
    // The largest ratio possible: (1 + 0.05) / (0 + 0.05) = 21. It anchors the formula before the
    // palettes are measured with it.
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::black), 21.0, 1e-9);
    EXPECT_NEAR(contrastRatio(Qt::white, palette(AppTheme::pictavo).background), 5.43, 0.01);
    // An opacity of 224 out of 255 is about 0.88.
    EXPECT_GE(contrastRatio(QColor(255, 255, 255, 224), palette(AppTheme::pictavo).background), 4.5);
    // 102 out of 255 is 40 %, so this white over black looks like the grey 102. Equal ratios show
    // that translucent text is blended with its ground before it is measured.
    EXPECT_NEAR(
        contrastRatio(QColor(255, 255, 255, 102), Qt::black), contrastRatio(QColor(102, 102, 102), Qt::black), 0.01);
    for (const AppTheme theme : {AppTheme::pictavo, AppTheme::light, AppTheme::dark}) {
        SCOPED_TRACE(toRaw(theme).toStdString());
        const ThemePalette& p = palette(theme);
        const double least = 4.5;
        // The button's background is translucent, so the colour really behind its title is the
        // blend with the theme's ground.
        const QColor raised = composited(p.secondaryButtonBackground, p.background);
        for (const QColor& text :
            {p.foreground, p.secondaryText, p.tertiaryText, p.activeText, p.successText, p.warningText, p.errorText}) {
            // Text roles are opaque, unlike the veils above, so what lies beneath them cannot
            // shift their colour.
            EXPECT_EQ(text.alpha(), 255);
            EXPECT_GE(contrastRatio(text, p.background), least) << text.name().toStdString();
        }
        EXPECT_GE(contrastRatio(p.secondaryButtonForeground, raised), 4.5);
        EXPECT_GE(contrastRatio(p.selectionForeground, p.selection), least);
        // A selection stands out from the ground as a control does (3:1).
        EXPECT_GE(contrastRatio(p.selection, p.background), 3.0);
    }
}

} // namespace
