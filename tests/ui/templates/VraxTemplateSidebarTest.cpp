#include "ui/templates/VraxTemplateSidebar.h"

#include "SampleTemplates.h"
#include "foundation/DefaultsStore.h"
#include "support/FindWidgets.h"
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

class VraxTemplateSidebarTest : public ::testing::Test {
protected:
    QString category(const QString& name) const
    {
        return tree.root() + QStringLiteral("/Templates/Preview Templates/") + name;
    }
    void writeSamples()
    {
        // In the order the sidebar lists them.
        weddings << uitest::writeSampleTemplate(tree,
            category(QStringLiteral("Weddings")) + QStringLiteral("/Garden Ceremony with a Very Long Name.xml"),
            QStringLiteral("Garden"), QColor(0xA8, 0xE0, 0x63), QColor(0x56, 0xAB, 0x2F));
        weddings << uitest::writeSampleTemplate(tree,
            category(QStringLiteral("Weddings")) + QStringLiteral("/Summer Wedding.xml"),
            QStringLiteral("Summer Wedding"), QColor(0xF6, 0xD3, 0x65), QColor(0xFD, 0xA0, 0x85));
        weddings << uitest::writeSampleTemplate(tree,
            category(QStringLiteral("Weddings")) + QStringLiteral("/Winter Wedding.xml"),
            QStringLiteral("Winter Wedding"), QColor(0x89, 0xF7, 0xFE), QColor(0x66, 0xA6, 0xFF), {1200, 1800});
        weddings << VraxTree::write(
            category(QStringLiteral("Weddings")) + QStringLiteral("/Zz Broken.xml"), "<layout><layer>");
        birthday
            = uitest::writeSampleTemplate(tree, category(QStringLiteral("Birthdays")) + QStringLiteral("/Party.xml"),
                QStringLiteral("Happy Birthday"), QColor(0xFF, 0x9A, 0x9E), QColor(0xFA, 0xD0, 0xC4));
    }
    VraxPathBinding binding()
    {
        return VraxPathBinding{[this] { return selected; }, [this](const QString& p) { selected = p; }};
    }
    static bool allSettled(const VraxTemplateSidebar& sidebar)
    {
        return testsupport::waitUntil(
            [&] { return std::ranges::none_of(sidebar.cells(), [](auto* c) { return c->showsProgress(); }); });
    }

    VraxTree tree;
    QTemporaryDir configDir;
    DefaultsStore defaults{configDir.path() + QStringLiteral("/defaults.json")};
    QString selected;
    QStringList weddings;
    QString birthday;
};

TEST_F(VraxTemplateSidebarTest, ClickingACellChoosesItsTemplate)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), weddings[1], defaults);
    sidebar.resize(sidebar.width(), 700);
    sidebar.show();
    ASSERT_EQ(sidebar.cells().size(), 4);
    EXPECT_EQ(sidebar.categoryMenu()->currentText(), QStringLiteral("Weddings"));
    EXPECT_EQ(sidebar.categoryMenu()->count(), 2);
    // At the strip's default width the category's name shows whole.
    QComboBox* menu = sidebar.categoryMenu();
    QStyleOptionComboBox field;
    field.initFrom(menu);
    field.currentText = menu->currentText();
    const QRect text = menu->style()->subControlRect(QStyle::CC_ComboBox, &field, QStyle::SC_ComboBoxEditField, menu);
    EXPECT_LE(menu->fontMetrics().horizontalAdvance(menu->currentText()), text.width());
    EXPECT_TRUE(sidebar.cells()[1]->isSelected());
    EXPECT_FALSE(sidebar.cells()[0]->isSelected());

    QTest::mouseClick(sidebar.cells()[2], Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(selected, weddings[2]);
    // The mark follows the active template, not the click.
    EXPECT_FALSE(sidebar.cells()[2]->isSelected());
    sidebar.setActivePath(weddings[2]);
    EXPECT_TRUE(sidebar.cells()[2]->isSelected());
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
        EXPECT_TRUE(sidebar.cells()[i]->rendered()) << i;
    VraxTemplateSidebarCell* broken = sidebar.cells()[3];
    EXPECT_TRUE(broken->showsFailure());
    EXPECT_TRUE(broken->toolTip().contains(QStringLiteral("XML parse failed")));

    // Back from another category, the thumbnails are there at once.
    sidebar.categoryMenu()->setCurrentIndex(0);
    emit sidebar.categoryMenu()->activated(0);
    ASSERT_EQ(sidebar.cells().size(), 1);
    EXPECT_EQ(sidebar.cells()[0]->url(), birthday);
    sidebar.categoryMenu()->setCurrentIndex(1);
    emit sidebar.categoryMenu()->activated(1);
    ASSERT_EQ(sidebar.cells().size(), 4);
    EXPECT_TRUE(sidebar.cells()[0]->rendered());
}

TEST_F(VraxTemplateSidebarTest, WithoutCategoriesOnlyTheMessageShows)
{
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    EXPECT_TRUE(sidebar.emptyLabel()->isVisible());
    EXPECT_EQ(sidebar.emptyLabel()->text(), QStringLiteral("No Preview Templates folder"));
    EXPECT_FALSE(sidebar.categoryMenu()->isVisible());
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
    EXPECT_FALSE(defaults.boolValue(QStringLiteral("captureVraxSidebarVisible"), true));
}

TEST_F(VraxTemplateSidebarTest, DraggingTheEdgeResizesWithinBoundsAndStores)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    EXPECT_EQ(sidebar.width(), 120);
    VraxSidebarResizeHandle* handle = uitest::named<VraxSidebarResizeHandle>(sidebar, "resizeHandle");
    EXPECT_EQ(handle->geometry().right(), sidebar.width() - 1);
    EXPECT_EQ(handle->cursor().shape(), Qt::SizeHorCursor);

    const QPoint start(10, 100);
    QTest::mousePress(handle, Qt::LeftButton, {}, start);
    QTest::mouseMove(handle, start + QPoint(40, 0));
    EXPECT_EQ(sidebar.width(), 160);
    EXPECT_TRUE(handle->isActive()); // active during the drag, hovered or not
    QTest::mouseMove(handle, start + QPoint(-400, 0));
    EXPECT_EQ(sidebar.width(), 60);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 60);
    QTest::mouseMove(handle, start + QPoint(900, 0));
    EXPECT_EQ(sidebar.width(), 320);
    EXPECT_EQ(defaults.doubleValue(QStringLiteral("vraxSidebarWidth")), 320);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, start + QPoint(900, 0));
    EXPECT_FALSE(sidebar.controller().dragStartWidth());

    // A new sidebar starts at the stored width.
    VraxTemplateSidebar next(binding(), QString(), defaults);
    EXPECT_EQ(next.width(), 320);
}

TEST_F(VraxTemplateSidebarTest, DisplaySettingsReachTheCells)
{
    writeSamples();
    VraxTemplateSidebar sidebar(binding(), QString(), defaults);
    sidebar.show();
    const int tall = sidebar.cells()[0]->heightForWidth(200);
    defaults.setValue(QStringLiteral("captureVraxSidebarThumbHeight"), 60);
    defaults.setValue(QStringLiteral("captureVraxSidebarShowName"), false);
    EXPECT_EQ(sidebar.cells()[0]->thumbHeight(), 60);
    EXPECT_FALSE(sidebar.cells()[0]->showName());
    EXPECT_LT(sidebar.cells()[0]->heightForWidth(200), tall - 50);
}

// Pictures of the sidebar for a person to look at, in a light and a dark theme.
TEST_F(VraxTemplateSidebarTest, Screenshots)
{
    writeSamples();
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
        ASSERT_TRUE(allSettled(*sidebar));
        EXPECT_TRUE(uitest::screenshot(window, shot)) << shot.toStdString();
    });
}

} // namespace
