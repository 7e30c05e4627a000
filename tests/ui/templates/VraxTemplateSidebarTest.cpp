/*
 * Tests the template strip beside the capture view: its category menu, cells, resize handle and
 * display settings. A click on a cell travels through the binding into the fixture's string,
 * whereas the mark of the template in use follows a separate active path that the test sets
 * itself. Cells draw their thumbnails in the background, so tests wait for them to settle and then
 * judge colours in grabbed images. Width, visibility and display settings go through a temporary
 * defaults store, which lets a test see what was saved and change settings under a living sidebar.
 */
#include "ui/templates/VraxTemplateSidebar.h"

#include "SampleTemplates.h"
#include "foundation/DefaultsStore.h"
#include "presentation/ThemeManager.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxPreviewJob.h"
#include "ui/common/PlainLabel.h"
#include "ui/templates/VraxSidebarResizeHandle.h"
#include "ui/templates/VraxTemplateSidebarCell.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

using templatetest::VraxTree;

// Keeps the sample paths in listing order, so that an index into them is also the index of the
// cell that shows the template.
class VraxTemplateSidebarTest : public ::testing::Test {
protected:
    QString category(const QString& name) const
    {
        return tree.root() + QStringLiteral("/Templates/Preview Templates/") + name;
    }
    // Fills Weddings with three templates that can be drawn and one that cannot, and Birthdays
    // with one. Birthdays sorts first, so it is category 0 and Weddings is category 1.
    void writeSamples()
    {
        // In the order the sidebar lists them; each picture starts from its colour at the top left.
        corners = {QColor(0xA8, 0xE0, 0x63), QColor(0xF6, 0xD3, 0x65), QColor(0x89, 0xF7, 0xFE)};
        weddings << uitest::writeSampleTemplate(tree,
            category(QStringLiteral("Weddings")) + QStringLiteral("/Garden Ceremony with a Very Long Name.xml"),
            QStringLiteral("Garden"), corners[0], QColor(0x56, 0xAB, 0x2F));
        weddings << uitest::writeSampleTemplate(tree,
            category(QStringLiteral("Weddings")) + QStringLiteral("/Summer Wedding.xml"),
            QStringLiteral("Summer Wedding"), corners[1], QColor(0xFD, 0xA0, 0x85));
        weddings << uitest::writeSampleTemplate(tree,
            category(QStringLiteral("Weddings")) + QStringLiteral("/Winter Wedding.xml"),
            QStringLiteral("Winter Wedding"), corners[2], QColor(0x66, 0xA6, 0xFF), {1200, 1800});
        // The layer and layout tags are left open, so parsing fails. The name sorts last, which
        // makes this cell 3 and keeps cells 0 to 2 in step with the three corner colours.
        weddings << VraxTree::write(
            category(QStringLiteral("Weddings")) + QStringLiteral("/Zz Broken.xml"), "<layout><layer>");
        birthday
            = uitest::writeSampleTemplate(tree, category(QStringLiteral("Birthdays")) + QStringLiteral("/Party.xml"),
                QStringLiteral("Happy Birthday"), QColor(0xFF, 0x9A, 0x9E), QColor(0xFA, 0xD0, 0xC4));
    }
    // Reads and writes the fixture's string through a captured this, so a sidebar must not outlive
    // the fixture. A write does not change the sidebar's active path.
    VraxPathBinding binding()
    {
        return VraxPathBinding{[this] { return selected; }, [this](const QString& p) { selected = p; }};
    }
    // True once no cell shows progress, whether its thumbnail arrived or failed. It is also true
    // when there are no cells, so callers check the number of cells as well.
    static bool allSettled(const VraxTemplateSidebar& sidebar)
    {
        return testsupport::waitUntil(
            [&] { return std::ranges::none_of(sidebar.cells(), [](auto* c) { return c->showsProgress(); }); });
    }

    static QComboBox* categoryMenu(const VraxTemplateSidebar& sidebar)
    {
        return uitest::named<QComboBox>(sidebar, "categoryMenu");
    }
    /// Picks the category at `index` as a click on its entry does.
    static void pickCategory(const VraxTemplateSidebar& sidebar, int index)
    {
        // The index alone would not do: activated is emitted by Qt just for choices made by the
        // user, so it is sent here.
        categoryMenu(sidebar)->setCurrentIndex(index);
        emit categoryMenu(sidebar)->activated(index);
    }

    VraxTree tree;
    QTemporaryDir configDir;
    DefaultsStore defaults{configDir.path() + QStringLiteral("/defaults.json")};
    QString selected;
    QStringList weddings;
    QList<QColor> corners;
    QString birthday;
};

// Compares red, green and blue one by one and ignores alpha. The tolerance is inclusive: with 8, a
// channel of 100 matches 92 to 108.
bool near(const QColor& a, const QColor& b, int tolerance)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// Grabs the cell and brings the image to the widget's logical size, so that pixel positions equal
// widget coordinates on any screen. A 120x100 cell on a screen of ratio 2 is grabbed as 240x200
// and scaled back to 120x100. The cell must be laid out already, since an empty size leaves
// nothing to read.
QImage shot(QWidget* cell)
{
    EXPECT_FALSE(cell->size().isEmpty());
    QImage image = cell->grab().toImage();
    image.setDevicePixelRatio(1);
    return image.scaled(cell->size());
}

/// Whether the cell wears the mark of the template in use: the accent ring round its card.
bool marked(VraxTemplateSidebarCell* cell)
{
    const QImage image = shot(cell);
    const QColor accent = ::palette(ThemeManager::shared().current()).accent;
    // One pixel inside the shadow margin and halfway down, the probe lands on the left side of the
    // ring. The small tolerance absorbs smoothing from painting and scaling.
    return near(image.pixelColor(VraxTemplateSidebarCell::kShadowReach + 1, image.height() / 2), accent, 8);
}

/// Whether the cell shows a picture holding `color`.
bool showsColor(VraxTemplateSidebarCell* cell, const QColor& color)
{
    const QImage image = shot(cell);
    // Searches the whole image, since the picture's place in the cell depends on the layout and on
    // the template's shape. One matching pixel is enough.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (near(image.pixelColor(x, y), color, 10))
                return true;
    return false;
}

TEST_F(VraxTemplateSidebarTest, ClickingACellChoosesItsTemplate)
{
    writeSamples();
    // The active path picks the category the sidebar opens on, here Weddings, and the cell that is
    // marked, here cell 1. The binding's own string is still empty at this point.
    VraxTemplateSidebar sidebar(binding(), weddings[1], defaults);
    sidebar.resize(sidebar.width(), 700);
    sidebar.show();
    ASSERT_EQ(sidebar.cells().size(), 4);
    EXPECT_EQ(categoryMenu(sidebar)->currentText(), QStringLiteral("Weddings"));
    EXPECT_EQ(categoryMenu(sidebar)->count(), 2);
    // At the strip's default width the category's name shows whole.
    QComboBox* menu = categoryMenu(sidebar);
    // Asks the style for the area it leaves for text once frame and arrow are taken off, because
    // the menu's full width would overstate the room for the name.
    QStyleOptionComboBox field;
    field.initFrom(menu);
    field.currentText = menu->currentText();
    const QRect text = menu->style()->subControlRect(QStyle::CC_ComboBox, &field, QStyle::SC_ComboBoxEditField, menu);
    EXPECT_LE(menu->fontMetrics().horizontalAdvance(menu->currentText()), text.width());
    EXPECT_TRUE(marked(sidebar.cells()[1]));
    EXPECT_FALSE(marked(sidebar.cells()[0]));

    // Aims at a point well inside the cell rather than at its border or shadow.
    QTest::mouseClick(sidebar.cells()[2], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(selected, weddings[2]);
    // The mark follows the active template, not the click.
    EXPECT_FALSE(marked(sidebar.cells()[2]));
    // Plays the part of the owner, which reports the newly active template back to the sidebar;
    // this moves the mark from cell 1 to cell 2.
    sidebar.setActivePath(weddings[2]);
    EXPECT_TRUE(marked(sidebar.cells()[2]));
    EXPECT_FALSE(marked(sidebar.cells()[1]));
    // The name comes from the file name without its extension; the title inside this template is
    // just Garden.
    EXPECT_EQ(sidebar.cells()[0]->displayName(), QStringLiteral("Garden Ceremony with a Very Long Name"));
}

// A template that cannot be drawn shows a warning and why, not a spinner forever.
TEST_F(VraxTemplateSidebarTest, ThumbnailsArriveAndFailuresShow)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), weddings[0], defaults);
    sidebar.show();
    ASSERT_TRUE(allSettled(sidebar));
    ASSERT_EQ(sidebar.cells().size(), 4);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(showsColor(sidebar.cells()[i], corners[i])) << i;
    // Garden's gradient runs from red 168 down to red 86, far from the 246 of the second colour,
    // so a match here would mean that the thumbnails were mixed up.
    EXPECT_FALSE(showsColor(sidebar.cells()[0], corners[1])) << "each cell shows its own template";
    VraxTemplateSidebarCell* broken = sidebar.cells()[3];
    EXPECT_TRUE(broken->showsFailure());
    // The tooltip carries the parser's reason, so the user can learn why the cell has no picture.
    EXPECT_TRUE(broken->toolTip().contains(QStringLiteral("XML parse failed")));

    // Back from another category, the thumbnails are there at once.
    pickCategory(sidebar, 0);
    ASSERT_EQ(sidebar.cells().size(), 1);
    EXPECT_EQ(sidebar.cells()[0]->url(), birthday);
    pickCategory(sidebar, 1);
    ASSERT_EQ(sidebar.cells().size(), 4);
    // Read without waiting for the cells to settle, so this passes only if the earlier thumbnail
    // is at hand when the cells are shown again.
    EXPECT_TRUE(showsColor(sidebar.cells()[0], corners[0]));
}

TEST_F(VraxTemplateSidebarTest, WithoutCategoriesOnlyTheMessageShows)
{
    // No samples are written, so there is no category to list.
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    EXPECT_TRUE(uitest::named<QLabel>(sidebar, "emptyLabel")->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(sidebar, "emptyLabel")->text(), QStringLiteral("No Preview Templates folder"));
    EXPECT_FALSE(categoryMenu(sidebar)->isVisible());
    EXPECT_FALSE(uitest::named<QToolButton>(sidebar, "hideButton")->isVisible());
    EXPECT_TRUE(sidebar.cells().isEmpty());
}

TEST_F(VraxTemplateSidebarTest, HideButtonClearsTheVisibleSetting)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    EXPECT_EQ(
        uitest::named<QToolButton>(sidebar, "hideButton")->accessibleName(), QStringLiteral("Hide template sidebar"));
    uitest::named<QToolButton>(sidebar, "hideButton")->click();
    // The fallback given is true, so a false answer can come only from a value the button stored.
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("captureVraxSidebarVisible"), true));
}

TEST_F(VraxTemplateSidebarTest, DraggingTheEdgeResizesWithinBoundsAndStores)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    EXPECT_EQ(sidebar.width(), 120);
    VraxSidebarResizeHandle* handle = uitest::named<VraxSidebarResizeHandle>(sidebar, "resizeHandle");
    // QRect::right is the last column inside the rectangle, hence width minus one for a handle
    // flush with the edge.
    EXPECT_EQ(handle->geometry().right(), sidebar.width() - 1);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);

    const QPoint start(10, 100);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    // From the default of 120, a move of 40 gives 160.
    QTest::mouseMove(handle, start + QPoint(40, 0));
    EXPECT_EQ(sidebar.width(), 160);
    EXPECT_TRUE(handle->isActive()); // active during the drag, hovered or not
    // Far past the lower limit, so the width stops at 60. The store already has the new width
    // while the button is still down.
    QTest::mouseMove(handle, start + QPoint(-400, 0));
    EXPECT_EQ(sidebar.width(), 60);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 60);
    // Still the same drag: having hit the lower limit does not end it, and the width now stops at
    // the upper limit of 320.
    QTest::mouseMove(handle, start + QPoint(900, 0));
    EXPECT_EQ(sidebar.width(), 320);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 320);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(900, 0));
    // Released, the drag is over: the next one starts from the width this one left.
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(-40, 0));
    // 320 - 40 = 280. A drag that still counted from the first press would not end here.
    EXPECT_EQ(sidebar.width(), 280);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(-40, 0));
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 280);

    // A new sidebar starts at the stored width.
    VraxTemplateSidebar next(binding(), QString(), defaults);
    EXPECT_EQ(next.width(), 280);
}

TEST_F(VraxTemplateSidebarTest, DisplaySettingsReachTheCells)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    // With no active path the sidebar opens on the first category, so this is the Party cell. The
    // pointer stays in use while the settings change, because the cell is updated and not
    // replaced.
    VraxTemplateSidebarCell* cell = sidebar.cells()[0];
    ASSERT_TRUE(testsupport::waitUntil([&] { return !cell->size().isEmpty(); })); // laid out
    const int tall = cell->heightForWidth(200);
    EXPECT_EQ(uitest::textsPaintedBy(*cell), QStringList{QStringLiteral("Party")});
    defaults.setValue(QStringLiteral("captureVraxSidebarThumbHeight"), 60);
    defaults.setValue(QStringLiteral("captureVraxSidebarShowName"), false);
    EXPECT_TRUE(uitest::textsPaintedBy(*cell).isEmpty()) << "the name is gone";
    const int small = cell->heightForWidth(200);
    // The shorter picture and the missing name together must save more than 50 points.
    EXPECT_LT(small, tall - 50);
    // The picture takes the stored height, point for point.
    defaults.setValue(QStringLiteral("captureVraxSidebarThumbHeight"), 80);
    // From 60 to 80 the picture grows by 20, and with the name off nothing else may change the
    // height.
    EXPECT_EQ(cell->heightForWidth(200), small + 20);
}

// Pictures of the sidebar for a person to look at, in a light and a dark theme.
TEST_F(VraxTemplateSidebarTest, Screenshots)
{
    writeSamples();
    // Stored before the sidebar is built, since it takes its starting width from the store.
    defaults.setValue(QStringLiteral("vraxSidebarWidth"), 190);
    uitest::inLightAndDark(QStringLiteral("vrax-sidebar"), [&](const QString& shot) {
        QWidget window;
        window.setAutoFillBackground(true);
        auto* row = new QHBoxLayout(&window);
        row->setContentsMargins(0, 8, 0, 0);
        auto* sidebar = new VraxTemplateSidebar(binding(), weddings[0], defaults, &window);
        row->addWidget(sidebar);
        auto* capture = ui::plainLabel(QStringLiteral("Capture"), &window);
        capture->setAlignment(Qt::AlignCenter);
        capture->setStyleSheet(QStringLiteral("background: rgba(127,127,127,40); border-radius: 8px;"));
        row->addWidget(capture, 1);
        window.resize(520, 760);
        window.show();
        // Waits for the thumbnails, so that the screenshot does not show cells still in progress.
        ASSERT_TRUE(allSettled(*sidebar));
        EXPECT_TRUE(uitest::screenshot(window, shot)) << shot.toStdString();
    });
}

} // namespace
