/*
 * Checks the path from a symbol's name to the picture on screen: the table gives a theme icon name
 * and a bundled resource, ui::symbolIcon makes an icon of them, and tinting recolours it. The
 * table tests walk every entry and draw the bundled files directly, so an installed icon theme
 * cannot hide a bad one. The message box tests compare the box's pixmap with a freshly made icon,
 * pixel by pixel, under the theme then in force.
 */
#include "presentation/SymbolIcons.h"
#include "foundation/FileKinds.h"
#include "support/RecordingLogSink.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/Icons.h"

#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>

#include <gtest/gtest.h>

namespace {

// Counts every pixel that is not fully transparent, faint edges included. A null image has no rows
// and gives 0.
int visiblePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 0;
    }
    return count;
}

TEST(SymbolIconsTest, EverySymbolHasABundledFallbackThatDraws)
{
    // An empty table would let the loop below pass without checking anything.
    ASSERT_GT(SymbolIcons::table().size(), 100u);
    for (const SymbolIcon& entry : SymbolIcons::table()) {
        const QString symbol = QString::fromLatin1(entry.symbol);
        const QString resource = SymbolIcons::fallbackResource(symbol);
        ASSERT_TRUE(QFile::exists(resource)) << entry.symbol;
        // A file can exist and still not draw; it would then give a blank or null image, which the
        // count below catches.
        const QImage image = QIcon(resource).pixmap(22, 22).toImage();
        EXPECT_GT(visiblePixels(image), 4) << entry.symbol;
        EXPECT_EQ(SymbolIcons::themeIconName(symbol), QString::fromLatin1(entry.themeIcon));
        EXPECT_FALSE(ui::symbolIcon(symbol).pixmap(16, 16).isNull()) << entry.symbol;
    }
}

TEST(SymbolIconsTest, SymbolsNamedBySharedCodeAreInTheTable)
{
    for (const char* name :
        {"folder.fill", "photo", "doc.text", "curlybraces", "doc.richtext", "film", "doc", "xmark.circle.fill"})
        EXPECT_TRUE(SymbolIcons::themeIconName(QString::fromLatin1(name)).has_value()) << name;
    EXPECT_EQ(FileKinds::fileIcon(QStringLiteral("/nowhere/a.json")), QStringLiteral("curlybraces"));
}

TEST(SymbolIconsTest, UnknownSymbolsGiveANullIconAndOneLogLine)
{
    testsupport::ScopedLogCapture log;
    EXPECT_EQ(SymbolIcons::themeIconName(u"no.such.symbol"), std::nullopt);
    // Names are matched by case: "trash" is a symbol, "Trash" is not.
    EXPECT_EQ(SymbolIcons::themeIconName(u"Trash"), std::nullopt);
    EXPECT_TRUE(ui::symbolIcon(u"no.such.symbol").isNull());
    // Asking again for the same unknown name must not add a second line to the log.
    EXPECT_TRUE(ui::symbolIcon(u"no.such.symbol").isNull());
    ASSERT_EQ(log.entries().size(), 1u);
    EXPECT_TRUE(log.entries()[0].message.contains(QStringLiteral("no.such.symbol")));
}

TEST(SymbolIconsTest, TintedIconsKeepTheShapeInOneColour)
{
    const QIcon source = ui::symbolIcon(u"trash");
    const QImage original = source.pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage tinted
        = ui::tintedIcon(source, QColor(255, 0, 0)).pixmap(32, 32).toImage().convertToFormat(QImage::Format_ARGB32);
    // The loop reads both images at the same coordinates, so their sizes must agree first.
    ASSERT_EQ(tinted.size(), original.size());
    int opaque = 0;
    for (int y = 0; y < tinted.height(); ++y) {
        for (int x = 0; x < tinted.width(); ++x) {
            const QRgb t = tinted.pixel(x, y);
            EXPECT_EQ(qAlpha(t), qAlpha(original.pixel(x, y)));
            // Colour is compared only where the pixel is fully opaque. In see-through edge pixels,
            // rounding of colours multiplied by their alpha may shift the red a little.
            if (qAlpha(t) == 255) {
                ++opaque;
                EXPECT_EQ(qRgb(qRed(t), qGreen(t), qBlue(t)), qRgb(255, 0, 0));
            }
        }
    }
    // Without opaque pixels the colour check above would never have run.
    EXPECT_GT(opaque, 10);
}

// One family of symbols: line drawings in one colour. A badge of the icon theme (a disc or
// box with a mark cut out of it) would show as a solid blob once drawn in one colour.
TEST(SymbolIconsTest, NoSymbolFillsItsWholeBox)
{
    for (const SymbolIcon& entry : SymbolIcons::table()) {
        const QImage image = QIcon(SymbolIcons::fallbackResource(QString::fromLatin1(entry.symbol)))
                                 .pixmap(22, 22)
                                 .toImage()
                                 .convertToFormat(QImage::Format_ARGB32);
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                opaque += qAlpha(image.pixel(x, y)) > 200;
        // At 22x22 the limit is 484 * 3 / 4 = 363 nearly opaque pixels. It is taken from the
        // image's real size, so it also holds where the screen's scale makes the pixmap larger.
        EXPECT_LT(opaque, image.width() * image.height() * 3 / 4) << entry.symbol << " " << entry.themeIcon;
    }
}

// A message box shows the program's own symbol, in the theme's colour, not Qt's stock picture.
TEST(SymbolIconsTest, MessageBoxesShowTheProgramsSymbols)
{
    const struct {
        QMessageBox::Icon icon;
        const char16_t* symbol;
        QColor ThemePalette::*role;
    } cases[] = {
        {QMessageBox::Warning, u"exclamationmark.triangle.fill", &ThemePalette::warningText},
        {QMessageBox::Critical, u"xmark.octagon.fill", &ThemePalette::errorText},
        {QMessageBox::Question, u"questionmark.circle", &ThemePalette::foreground},
        {QMessageBox::Information, u"info.circle", &ThemePalette::foreground},
    };
    for (const auto& c : cases) {
        // The box is never shown, so it must have its symbol from construction on.
        QMessageBox box(c.icon, QStringLiteral("Title"), QStringLiteral("Text"));
        const QPixmap shown = box.iconPixmap();
        ASSERT_FALSE(shown.isNull());
        // pixmap() wants a size in logical pixels; the raw pixel size would be scaled twice on a
        // high-density screen. Both images get one format because QImage counts differing formats
        // as unequal.
        const QImage expected = ui::symbolIcon(c.symbol, c.role)
                                    .pixmap(shown.deviceIndependentSize().toSize())
                                    .toImage()
                                    .convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(shown.toImage().convertToFormat(QImage::Format_ARGB32), expected) << int(c.icon);
    }
}

// A box open while the theme changes takes the new theme's colour: a white question mark
// would vanish on Light's white box.
TEST(SymbolIconsTest, AnOpenMessageBoxsSymbolFollowsTheTheme)
{
    // Declared before the box, so the theme outlasts it.
    const uitest::InTheme brand(AppTheme::pictavo);
    QMessageBox box(QMessageBox::Question, QStringLiteral("Title"), QStringLiteral("Text"));
    box.show();
    // Both lambdas read afresh at each call, so they can be asked again after a theme change.
    const auto drawn = [&] { return box.iconPixmap().toImage().convertToFormat(QImage::Format_ARGB32); };
    const auto expected = [&] {
        return ui::symbolIcon(u"questionmark.circle", &ThemePalette::foreground)
            .pixmap(box.iconPixmap().deviceIndependentSize().toSize())
            .toImage()
            .convertToFormat(QImage::Format_ARGB32);
    };
    const QImage onBrand = drawn();
    EXPECT_EQ(onBrand, expected());
    {
        const uitest::InTheme light(AppTheme::light);
        EXPECT_EQ(drawn(), expected());
        // Matching the expected icon is not enough: if neither picture had changed with the theme,
        // they would still be equal.
        EXPECT_NE(drawn(), onBrand);
    }
    // The inner theme ended with its block, and the open box has to follow the way back too.
    EXPECT_EQ(drawn(), onBrand);
}

} // namespace
