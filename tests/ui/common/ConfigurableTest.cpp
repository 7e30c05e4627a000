// Option gears in object-edit mode.
#include "ui/common/Configurable.h"
#include "support/FindWidgets.h"
#include "support/ThemeScreenshots.h"
#include "ui/common/ObjectEditMode.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Follows one decorated button through the mode going on, a click on its face, a click on the
// gear, a resize and the mode going off. Its size is checked before and after switching on, as the
// frame must lie over the view and take no room from it.
TEST(Configurable, GearAndFrameOnlyInEditMode)
{
    QWidget window;
    window.resize(400, 300);
    auto* view = new QPushButton(QStringLiteral("photos"), &window);
    view->setGeometry(20, 20, 300, 200);
    ObjectEditMode mode;
    int built = 0;
    // The builder counts its runs, so the check after the gear click shows that the options were
    // built exactly once by then.
    auto* decoration = ui::makeConfigurable(view, mode, [&](QWidget* parent) {
        ++built;
        auto* options = new QLabel(QStringLiteral("Thumbnail size"), parent);
        // A fixed width keeps the popover check independent of the font and the text's length.
        options->setFixedWidth(80);
        return options;
    });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(decoration->isVisible());
    EXPECT_FALSE(uitest::named<QToolButton>(view, "gear")->isVisible());
    EXPECT_EQ(view->size(), QSize(300, 200));

    mode.setOn(true);
    EXPECT_TRUE(decoration->isVisible());
    EXPECT_EQ(decoration->geometry(), view->rect());
    const QRect gear = uitest::named<QToolButton>(view, "gear")->geometry();
    // QRect::right() is left + width - 1, so in the 300 wide view a gear flush with the edge gives
    // 299.
    EXPECT_EQ(gear.right(), view->width() - 1);
    EXPECT_EQ(gear.top(), 0); // its disc sits 6 in from both edges
    EXPECT_EQ(view->size(), QSize(300, 200));

    // A click on the view passes through the frame.
    int clicks = 0;
    QObject::connect(view, &QPushButton::clicked, [&] { ++clicks; });
    // The point is well away from the gear in the top right corner, so only the frame could
    // swallow this click.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_EQ(clicks, 1);

    QTest::mouseClick(uitest::named<QToolButton>(view, "gear"), Qt::LeftButton);
    ASSERT_NE(uitest::findNamed<QFrame>(view, "popover"), nullptr);
    EXPECT_EQ(built, 1);
    EXPECT_GE(uitest::named<QFrame>(view, "popover")->width(), ui::ConfigurableDecoration::kPopoverMinWidth);
    EXPECT_EQ(uitest::named<QLabel>(view, "popoverTitle")->text(), QStringLiteral("Options")); // no label given
    EXPECT_EQ(uitest::named<QToolButton>(view, "gear")->accessibleName(), QStringLiteral("Options"));
    uitest::named<QFrame>(view, "popover")->close();
    QApplication::processEvents();

    // Resized with the mode still on: the frame has to follow the view by itself, without another
    // switch.
    view->resize(200, 100);
    EXPECT_EQ(decoration->geometry(), view->rect());
    mode.setOn(false);
    EXPECT_FALSE(uitest::named<QToolButton>(view, "gear")->isVisible());
}

// The gear is drawn on a disc of the selection colour; its glyph must stand out from the
// disc in every theme (it was white on the brand theme's white selection).
TEST(Configurable, TheGearReadsOnItsDiscInEveryTheme)
{
    // The widgets are built inside the callback, so each theme gets a fresh window and gear.
    uitest::inThemes(QStringLiteral("configurable-gear"), {AppTheme::pictavo, AppTheme::light, AppTheme::dark},
        [](const QString& file) {
            QWidget window;
            window.resize(200, 120);
            auto* view = new QWidget(&window);
            view->setGeometry(10, 10, 180, 100);
            ObjectEditMode mode;
            // The builder is left empty because this test only looks at the gear and never opens
            // its popover.
            ui::makeConfigurable(view, mode, {});
            window.show();
            mode.setOn(true);
            QToolButton* gear = uitest::named<QToolButton>(view, "gear");
            const QImage picture = gear->grab().toImage();
            picture.save(file);
            const QColor disc = gear->palette().color(QPalette::Highlight);
            // Only the glyph's square: the disc's shadow around it is dark on any theme.
            const QPoint centre = QRect(QPoint(0, 0), picture.size()).center();
            // 1 is the contrast of two equal colours, the lowest there is. The loops keep the best
            // of 11 by 11 pixels, since many of them may be bare disc or soft glyph edges; one
            // clear pixel is enough.
            double strongest = 1;
            for (int y = centre.y() - 5; y <= centre.y() + 5; ++y)
                for (int x = centre.x() - 5; x <= centre.x() + 5; ++x)
                    strongest = std::max(strongest, contrastRatio(picture.pixelColor(x, y), disc));
            EXPECT_GE(strongest, 3.0) << file.toStdString();
        });
}

TEST(Configurable, NeighboursKeepTheirOwnPopovers)
{
    QWidget window;
    auto* left = new QWidget(&window);
    auto* right = new QWidget(&window);
    left->setGeometry(0, 0, 100, 100);
    right->setGeometry(120, 0, 100, 100);
    ObjectEditMode mode;
    // Here the mode is on before the decorations are made, unlike in the tests above.
    mode.setOn(true);
    auto* a = ui::makeConfigurable(left, mode, {}, QStringLiteral("Photo area"));
    ui::makeConfigurable(right, mode, {}, QStringLiteral("Sidebar"));
    window.show();
    // Opened by a direct call, not through the gear. The popover is then sought under each view
    // separately, so one opened on the wrong neighbour would be noticed.
    a->openOptions();
    EXPECT_NE(uitest::findNamed<QFrame>(left, "popover"), nullptr);
    EXPECT_EQ(uitest::findNamed<QFrame>(right, "popover"), nullptr);
    EXPECT_EQ(uitest::named<QLabel>(left, "popoverTitle")->text(), QStringLiteral("Photo area"));
    uitest::named<QFrame>(left, "popover")->close();
}

} // namespace
