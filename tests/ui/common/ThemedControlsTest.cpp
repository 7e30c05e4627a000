/*
 * Draws the themed button and segmented picker into images and compares pixels at chosen spots
 * with the expected colours, beside checks of size, clicks and selection. The usual path is a
 * control built on the fixture's theme manager, drawn on a transparent ground, then read pixel by
 * pixel with a tolerance. The controls follow that manager while they live, so a test can switch
 * the theme under them. Tests that expect the brand colours without setting a theme rely on the
 * one a manager starts with when its defaults file is new.
 */
#include "foundation/DefaultsStore.h"
#include "presentation/ThemeManager.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/ThemedButton.h"
#include "ui/common/ThemedSegmentedPicker.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Colour comparison with a little room for antialiasing and 8-bit rounding.
::testing::AssertionResult near(QRgb actual, const QColor& expected, int tolerance = 3)
{
    // fromRgba() keeps the pixel's alpha, which a plain QColor(QRgb) would set to opaque. Each
    // channel is held to the tolerance by itself: against a red of 15, 18 passes and 19 fails.
    const QColor a = QColor::fromRgba(actual);
    if (std::abs(a.red() - expected.red()) <= tolerance && std::abs(a.green() - expected.green()) <= tolerance
        && std::abs(a.blue() - expected.blue()) <= tolerance && std::abs(a.alpha() - expected.alpha()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.name(QColor::HexArgb).toStdString() << " is not "
                                         << expected.name(QColor::HexArgb).toStdString();
}

// The alpha is a fraction of 1: 0.2 becomes 51 of 255.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The widget alone on a transparent ground (grab() would paint the window colour first).
QImage rendered(QWidget& widget)
{
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    // Premultiplied pixels hold colours already scaled by their alpha: a red of 100 at 0.8 is
    // stored as 80. Converting brings back about 100, so tests can compare with the unscaled
    // colour.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// The area must lie inside the image. QRect's right() and bottom() are its last column and row,
// hence the <= in both loops: QRect(8, 8, 104, 14) covers columns 8 to 111 and rows 8 to 21.
int countNear(const QImage& image, const QRect& area, const QColor& colour, int tolerance)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            count += bool(near(image.pixel(x, y), colour, tolerance));
    }
    return count;
}

class ThemedControlsTest : public ::testing::Test {
protected:
    // The order matters: the defaults file lies in the directory and the manager works on the
    // defaults. Destruction runs backwards, so the directory goes last.
    QTemporaryDir dir;
    DefaultsStore defaults{dir.filePath(QStringLiteral("defaults.json"))};
    ThemeManager themes{defaults};
};

// A style needs only a theme and a role, so its colours are checked without a widget and exactly,
// with no tolerance.
TEST(ThemedButtonStyleTest, ColoursPerThemeAndRole)
{
    const QColor brand(15, 110, 175), night(25, 25, 40), lightBlue(100, 160, 255);
    const struct {
        AppTheme theme;
        bool secondary;
        QColor fill, label;
    } cases[] = {
        {AppTheme::pictavo, false, Qt::white, brand},
        {AppTheme::light, false, brand, Qt::white},
        {AppTheme::dark, false, lightBlue, night},
        {AppTheme::pictavo, true, withAlpha(Qt::black, 0.2), Qt::white}, // a darker veil: white on it reads
        {AppTheme::light, true, withAlpha(Qt::black, 0.2), Qt::black},
        {AppTheme::dark, true, withAlpha(Qt::white, 0.2), Qt::white},
    };
    for (const auto& c : cases) {
        const ThemedButtonStyle style{c.theme, c.secondary};
        EXPECT_EQ(style.fill(), c.fill) << toRaw(c.theme).toStdString() << c.secondary;
        EXPECT_EQ(style.labelColor(), c.label) << toRaw(c.theme).toStdString() << c.secondary;
    }
}

TEST(ThemedButtonStyleTest, OpacityWhilePressedAndDisabled)
{
    // Disabled wins over pressed: the last row stays at 0.35 and is not faded further to 0.28.
    const struct {
        bool enabled, pressed;
        double opacity;
    } cases[] = {{true, false, 1.0}, {true, true, 0.8}, {false, false, 0.35}, {false, true, 0.35}};
    for (const auto& c : cases) {
        EXPECT_EQ(ThemedButtonStyle::opacity(c.enabled, c.pressed), c.opacity) << c.enabled << c.pressed;

        // The whole button fades as one layer: the fill keeps its colour, only its alpha drops.
        QImage image(200, 40, QImage::Format_ARGB32_Premultiplied);
        // On an opaque ground the fade would mix into the colour and the alpha could not be read
        // back.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        ThemedButtonStyle{AppTheme::light, false}.paint(
            painter, image.rect(), QStringLiteral("Go"), QIcon(), QSize(), c.enabled, c.pressed);
        painter.end();
        const QImage plain = image.convertToFormat(QImage::Format_ARGB32);
        // This spot is at half height near the left edge, away from the corners and the centred
        // label. The tolerance covers 8-bit rounding: at 0.35 a red of 15 is stored as 5 and comes
        // back as about 14.
        EXPECT_TRUE(near(plain.pixel(4, 20), withAlpha(QColor(15, 110, 175), c.opacity)));
        EXPECT_EQ(qAlpha(plain.pixel(0, 0)), 0); // rounded corner
    }
}

TEST_F(ThemedControlsTest, ButtonTakesTheOfferedWidthUpTo260)
{
    // More room than the limit, less than it, and exactly the limit.
    for (const auto& [containerWidth, expected] : {std::pair{600, 260}, {200, 200}, {260, 260}}) {
        QWidget container;
        auto* layout = new QVBoxLayout(&container);
        // Default margins would leave the button less than the container's width, and the 200 case
        // would fail.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new ThemedButton(QStringLiteral("Start"), false, themes, &container);
        layout->addWidget(button, 0, Qt::AlignHCenter);
        container.resize(containerWidth, 100);
        container.show();
        // Places the button now instead of on a later layout event.
        layout->activate();
        EXPECT_EQ(button->width(), expected) << containerWidth;
        // center() is a whole pixel, so the two centres may differ by one through rounding.
        EXPECT_NEAR(button->geometry().center().x(), container.rect().center().x(), 1) << containerWidth;

        // The fill covers the whole width, from edge to edge.
        const QImage image = rendered(*button);
        const int middle = image.height() / 2;
        // Column 1 and its mirror, width - 2, sit right at the edges, where antialiasing may tint
        // the white; hence the wide tolerance.
        EXPECT_TRUE(near(image.pixel(1, middle), Qt::white, 40)) << containerWidth;
        EXPECT_TRUE(near(image.pixel(image.width() - 2, middle), Qt::white, 40)) << containerWidth;
    }
}

TEST_F(ThemedControlsTest, ButtonFollowsTheThemeAndThePointer)
{
    themes.setCurrent(AppTheme::light);
    ThemedButton button(QStringLiteral("Upload"), false, themes);
    button.resize(260, button.sizeHint().height());
    button.show();
    const int middle = button.height() / 2;
    EXPECT_TRUE(near(rendered(button).pixel(4, middle), QColor(15, 110, 175)));

    themes.setCurrent(AppTheme::dark);
    // The button already existed when the theme changed, so it must have taken the new one by
    // itself.
    EXPECT_EQ(button.buttonStyle().theme, AppTheme::dark);
    EXPECT_TRUE(near(rendered(button).pixel(4, middle), QColor(100, 160, 255)));

    QSignalSpy clicked(&button, &QAbstractButton::clicked);
    // Press and release are sent apart so that the pressed look can be drawn in between; the click
    // counts only on release.
    QTest::mousePress(&button, Qt::LeftButton);
    EXPECT_TRUE(button.isDown());
    EXPECT_TRUE(near(rendered(button).pixel(4, middle), withAlpha(QColor(100, 160, 255), 0.8)));
    QTest::mouseRelease(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);

    button.setEnabled(false);
    EXPECT_TRUE(near(rendered(button).pixel(4, middle), withAlpha(QColor(100, 160, 255), 0.35)));
    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(clicked.count(), 1);
}

TEST_F(ThemedControlsTest, PickerWithoutOptionsDrawsOnlyItsTrack)
{
    ThemedSegmentedPicker picker({}, themes);
    // With no segments only the inset is left, 3 pixels on each side.
    EXPECT_EQ(picker.sizeHint(), QSize(6, 6));
    picker.resize(120, 30);
    const QImage image = rendered(picker);
    // Staying 8 pixels from every edge of the 120 by 30 picker avoids the rounded corners, so all
    // 1456 pixels must show the track's veil.
    EXPECT_EQ(countNear(image, QRect(8, 8, 104, 14), withAlpha(Qt::black, 0.15), 2), 104 * 14);
}

TEST_F(ThemedControlsTest, PickerSelectsByValue)
{
    // Two options share the value 2: the selection is a value and not an index, so both show as
    // selected.
    ThemedSegmentedPicker picker({{1, QStringLiteral("One")}, {2, QStringLiteral("Two")}, {2, QStringLiteral("Deux")},
                                     {3, QStringLiteral("Three")}},
        themes);
    picker.resize(400, picker.sizeHint().height());
    picker.show();

    picker.setSelection(7); // matches no option
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(picker.isSelected(i));

    // Watched only from here, so the selection set above is not counted.
    QSignalSpy changed(&picker, &ThemedSegmentedPicker::selectionChanged);
    // A click in the segment's corner, away from its text, must still select it.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(2).topLeft() + QPoint(1, 1));
    EXPECT_EQ(picker.selection(), QVariant(2));
    EXPECT_EQ(changed.count(), 1);
    EXPECT_TRUE(picker.isSelected(1));
    EXPECT_TRUE(picker.isSelected(2));
    // The other segment with the same value: the selection does not change, so no signal follows.
    QTest::mouseClick(&picker, Qt::LeftButton, {}, picker.segmentRect(1).center());
    EXPECT_EQ(picker.selection(), QVariant(2));
    EXPECT_EQ(changed.count(), 1);

    // Segments share the row and cover it, so the transparent parts take clicks too.
    EXPECT_EQ(picker.segmentRect(0).left(), 3);
    // right() is the last column inside: at a width of 400 the segment ends at 396, leaving 397 to
    // 399 free, as 0 to 2 are on the left.
    EXPECT_EQ(picker.segmentRect(3).right(), picker.width() - 4);
    EXPECT_EQ(picker.segmentRect(0).right() + 1, picker.segmentRect(1).left());
    // A point in the inset belongs to no segment.
    EXPECT_EQ(picker.segmentAt(QPoint(1, 1)), -1);
}

TEST_F(ThemedControlsTest, PickerOnTheBrandTheme)
{
    ThemedSegmentedPicker picker(
        {{QStringLiteral("cloud"), QStringLiteral("Cloud")}, {QStringLiteral("sftp"), QStringLiteral("SFTP")}}, themes);
    picker.setSelection(QStringLiteral("cloud"));
    picker.resize(300, picker.sizeHint().height());
    const QImage image = rendered(picker);
    const QRect selected = picker.segmentRect(0);
    const QRect other = picker.segmentRect(1);
    const QColor brand(15, 110, 175);

    // Column 1 lies in the 3-pixel inset, so only the track is there.
    EXPECT_TRUE(near(image.pixel(1, image.height() / 2), withAlpha(Qt::black, 0.15)));
    EXPECT_TRUE(near(image.pixel(selected.left() + 3, selected.center().y()), Qt::white)); // the pill
    EXPECT_GT(countNear(image, selected, brand, 10), 5); // blue text on it
    // White text on the dark veil of the track: its stems are near white (the small label seldom
    // covers a whole pixel).
    EXPECT_GT(countNear(image, other, Qt::white, 48), 5);
    // The same veil as the bare track: an unselected segment adds no layer of its own.
    EXPECT_TRUE(near(image.pixel(other.left() + 3, other.center().y()), withAlpha(Qt::black, 0.15)));
}

// Pictures of the controls on each theme, for a person to look at.
TEST_F(ThemedControlsTest, Screenshots)
{
    for (const AppTheme theme : allCases<AppTheme>()) {
        themes.setCurrent(theme);
        QWidget panel;
        panel.setAutoFillBackground(true);
        QPalette colours = panel.palette();
        // The panel is a plain widget that does not follow the manager, so it gets the theme's
        // ground by hand; the secondary button's translucent veil needs it to look as on a real
        // screen.
        colours.setColor(QPalette::Window, palette(theme).background);
        panel.setPalette(colours);
        auto* layout = new QVBoxLayout(&panel);
        layout->setSpacing(12);
        layout->addWidget(
            new ThemedButton(QStringLiteral("Start Session"), false, themes, &panel), 0, Qt::AlignHCenter);
        layout->addWidget(new ThemedButton(QStringLiteral("Sign Out"), true, themes, &panel), 0, Qt::AlignHCenter);
        auto* disabled = new ThemedButton(QStringLiteral("Upload (disabled)"), false, themes, &panel);
        disabled->setEnabled(false);
        layout->addWidget(disabled, 0, Qt::AlignHCenter);
        auto* picker = new ThemedSegmentedPicker({{0, QStringLiteral("Cloud")}, {1, QStringLiteral("SFTP")},
                                                     {2, QStringLiteral("Sessions")}, {3, QStringLiteral("Documents")}},
            themes, &panel);
        picker->setSelection(1);
        layout->addWidget(picker);
        panel.resize(420, 220);
        panel.show();
        // The theme's raw name keeps the pictures apart, one for each theme.
        EXPECT_TRUE(uitest::screenshot(panel, QStringLiteral("themed-controls-") + toRaw(theme)));
    }
}

} // namespace
