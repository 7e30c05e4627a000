// Symbols drawn in the ink of the ground they stand on: a button's title colour, a
// label's text, a filled button's ground colour, a colour role of the theme; read
// from the screen in each theme, one after the other as a user switches them.
#include "presentation/ThemeManager.h"
#include "support/ScreenAudit.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/Icons.h"
#include "ui/common/ThemePalette.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

struct Shown {
    QWidget* widget;
    // The colour the symbol must be drawn in, in the theme shown; none where only its contrast counts.
    std::function<QColor(const ThemePalette&)> ink;
};

// The first opaque pixel's colour: a symbol drawn in one colour has no other.
QColor opaqueColour(const QPixmap& pixmap)
{
    const QImage image = pixmap.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) == 255)
                return QColor(image.pixel(x, y));
        }
    }
    return {};
}

TEST(SymbolInkTest, SymbolsTakeTheInkOfTheirGroundInEveryThemeAndAfterEachSwitch)
{
    QWidget window;
    window.resize(420, 360);
    auto* column = new QVBoxLayout(&window);
    auto* plain = ui::withSymbol(new QPushButton(QStringLiteral("Take Photo"), &window), u"camera.fill");
    auto* filled = new QPushButton(QStringLiteral("Save"), &window);
    ui::followFilledLook(*filled, &ThemePalette::activeText);
    filled->setIcon(ui::symbolIcon(u"square.and.arrow.down", *filled));
    auto* mark = new QLabel(&window);
    ui::showSymbol(*mark, u"camera.viewfinder", 64);
    auto* followed = new QLabel(&window);
    ui::followTextColor(*followed, &ThemePalette::tertiaryText);
    ui::showSymbol(*followed, u"photo", 48);
    auto* warning = new QLabel(&window);
    ui::showIcon(*warning, ui::symbolIcon(u"exclamationmark.triangle.fill", &ThemePalette::warningText), 24);
    for (QWidget* each : {static_cast<QWidget*>(plain), static_cast<QWidget*>(filled), static_cast<QWidget*>(mark),
             static_cast<QWidget*>(followed), static_cast<QWidget*>(warning)})
        column->addWidget(each);
    const std::vector<Shown> shown = {
        {plain, {}},
        {filled, [](const ThemePalette& c) { return c.background; }},
        {mark, [](const ThemePalette& c) { return c.foreground; }},
        {followed, [](const ThemePalette& c) { return c.tertiaryText; }},
        {warning, [](const ThemePalette& c) { return c.warningText; }},
    };
    window.show();

    uitest::ReadingReport report;
    int themes = 0;
    // Brand, light, dark, and the brand again: every reading after the first follows a live switch.
    uitest::inThemes(QStringLiteral("ink"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark, AppTheme::pictavo},
        [&](const QString& shot) {
            ++themes;
            QApplication::processEvents();
            report.read(&window, shot);
            const ThemePalette& colours = ::palette(ThemeManager::shared().current());
            const QList<uitest::IconReading> readings = uitest::readIcons(&window);
            EXPECT_EQ(readings.size(), shown.size()) << shot.toStdString();
            for (const Shown& each : shown) {
                if (!each.ink)
                    continue;
                QString drawn;
                for (const uitest::IconReading& reading : readings) {
                    if (each.widget->geometry().contains(reading.rect))
                        drawn = QColor(reading.ink).name();
                }
                EXPECT_EQ(drawn.toStdString(), each.ink(colours).name().toStdString())
                    << shot.toStdString() << " " << each.widget->metaObject()->className();
            }
        });
    EXPECT_EQ(themes, 4);
    report.print();
    report.expectReadable();
}

TEST(SymbolInkTest, DisabledAndSelectedSymbolsTakeThoseColoursOfTheirPalette)
{
    uitest::inThemes(QStringLiteral("states"), {AppTheme::light}, [](const QString&) {
        QPushButton button(QStringLiteral("Reveal"));
        const QIcon icon = ui::symbolIcon(u"folder", button);
        EXPECT_EQ(
            opaqueColour(icon.pixmap(QSize(16, 16), QIcon::Normal)), button.palette().color(QPalette::ButtonText));
        EXPECT_EQ(opaqueColour(icon.pixmap(QSize(16, 16), QIcon::Disabled)),
            button.palette().color(QPalette::Disabled, QPalette::ButtonText));

        QListWidget list;
        const QIcon row = ui::symbolIcon(u"photo", list);
        EXPECT_EQ(opaqueColour(row.pixmap(QSize(16, 16), QIcon::Normal)), list.palette().color(QPalette::Text));
        EXPECT_EQ(
            opaqueColour(row.pixmap(QSize(16, 16), QIcon::Selected)), list.palette().color(QPalette::HighlightedText));
    });

    // A colour role fades when disabled, as a disabled title does.
    const QIcon destructive = ui::symbolIcon(u"trash", &ThemePalette::errorText);
    const QImage faded = destructive.pixmap(QSize(16, 16), QIcon::Disabled).toImage();
    int most = 0;
    for (int y = 0; y < faded.height(); ++y)
        for (int x = 0; x < faded.width(); ++x)
            most = std::max(most, qAlpha(faded.pixel(x, y)));
    EXPECT_GT(most, 0);
    EXPECT_LT(most, 128);
}

// The reading finds a symbol left in the icon theme's own dark grey on the brand's blue.
TEST(SymbolInkTest, TheReadingFailsASymbolInTheIconThemesOwnColours)
{
    QWidget window;
    window.resize(300, 120);
    auto* column = new QVBoxLayout(&window);
    auto* raw = new QPushButton(ui::symbolIcon(u"camera.fill"), QStringLiteral("Take Photo"), &window);
    auto* inked = ui::withSymbol(new QPushButton(QStringLiteral("Take Photo"), &window), u"camera.fill");
    column->addWidget(raw);
    column->addWidget(inked);
    window.show();
    uitest::inThemes(QStringLiteral("raw"), {AppTheme::pictavo, AppTheme::dark}, [&](const QString& shot) {
        QApplication::processEvents();
        double rawContrast = 0, inkedContrast = 0;
        for (const uitest::IconReading& reading : uitest::readIcons(&window)) {
            if (reading.rect.top() < inked->y())
                rawContrast = reading.contrast;
            else
                inkedContrast = reading.contrast;
        }
        EXPECT_GT(rawContrast, 0) << shot.toStdString();
        EXPECT_LT(rawContrast, 3.0) << shot.toStdString();
        EXPECT_GE(inkedContrast, 3.0) << shot.toStdString();
    });
}

} // namespace
