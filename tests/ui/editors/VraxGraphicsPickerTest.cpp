/*
 * Drives the graphics picker dialog against a temporary folder tree in which each subfolder is a
 * category. The fixture writes pictures, one broken file and a hidden folder, and opens the picker
 * with a binding that reads and writes one test variable, so a test can see whether confirming or
 * cancelling changed it. Sizes, thumbnails and folder changes arrive some time after they are
 * asked for, so the tests wait for a condition before they check. Pickers opened in the same test
 * share one defaults store, which is how the remembered category passes from one opening to the
 * next.
 */
#include "ui/editors/VraxGraphicsPicker.h"

#include "foundation/DefaultsStore.h"
#include "foundation/ThumbnailStore.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "templates/VraxGraphicsCatalog.h"
#include "ui/common/PlainLabel.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Makes the folder if needed and saves a plain picture with a white ring, so that thumbnails are
// recognisable by colour. The assertion at the end leaves only this helper: the calling test is
// marked as failed but runs on.
void writePicture(const QString& path, QSize size, QColor color)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QPainter painter(&image);
    // The pen is a fortieth of the width but at least 2: 22 for a width of 900, and 2 for a width
    // of 10, where the division gives 0.
    painter.setPen(QPen(Qt::white, std::max(2, size.width() / 40)));
    painter.drawEllipse(
        QRect(QPoint(), size).adjusted(size.width() / 5, size.height() / 5, -size.width() / 5, -size.height() / 5));
    // Painting has to end before the image is saved, while no painter is still active on it.
    painter.end();
    ASSERT_TRUE(image.save(path)) << path.toStdString();
}

/// The choice the footer names (its tool tip carries the whole name), none while
/// it shows the hint.
std::optional<QString> chosenShown(const VraxGraphicsPicker& picker)
{
    // A label also counts as not visible while its window is hidden, so this is meaningful only
    // for a picker that is on screen.
    const auto* name = uitest::named<QLabel>(picker, "chosenName");
    if (!name->isVisible())
        return std::nullopt;
    return name->toolTip();
}

// Builds the expected text from the catalog's own label for the path, so the tests do not repeat
// its wording. It always holds a value and therefore never equals the empty result that stands for
// the hint.
std::optional<QString> shownFor(const QString& path)
{
    return ui::plainToolTip(VraxGraphicsCatalog::chosenLabel(path));
}

// Each test gets a fresh folder tree and a fresh defaults file, so neither files nor a remembered
// category leak from one test into another.
class VraxGraphicsPickerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        writePicture(root() + QStringLiteral("/Frames/gold.png"), {900, 600}, QColor(0xC9, 0xA2, 0x27));
        // At 3000 x 2000 this is the large picture that the thumbnail test needs in order to show
        // that pictures are scaled down.
        writePicture(root() + QStringLiteral("/Frames/silver.jpg"), {3000, 2000}, QColor(0x90, 0x9A, 0xA8));
        // "Set 10" and "Set 2" exist as a pair to tell number-aware sorting from plain text
        // sorting, which would put 10 first.
        writePicture(root() + QStringLiteral("/Frames/Set 10.png"), {400, 400}, QColor(0x5B, 0x8D, 0xEF));
        writePicture(root() + QStringLiteral("/Frames/Set 2.png"), {400, 400}, QColor(0xE8, 0x6F, 0x68));
        QFile broken(root() + QStringLiteral("/Frames/broken.png"));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        // The name ends in .png but the content cannot be decoded, so the file is listed without
        // ever getting a size or a thumbnail.
        broken.write("not a picture");
        broken.close();
        writePicture(root() + QStringLiteral("/Logos/mark.png"), {200, 100}, QColor(0x33, 0x99, 0x66));
        // A folder whose name starts with a dot; the first test expects it to be missing from the
        // categories.
        writePicture(root() + QStringLiteral("/.cache/x.png"), {10, 10}, Qt::black);
    }
    QString root() const { return dir.path() + QStringLiteral("/Graphics"); }
    // Opens a shown picker on the given root. The binding refers to this fixture's variable, so
    // what a picker confirms stays readable after the picker is gone, and the next one opened
    // starts from it.
    std::unique_ptr<VraxGraphicsPicker> open(const QString& graphicsRoot)
    {
        VraxPathBinding binding{
            [this] { return selected.value_or(QString()); }, [this](const QString& path) { selected = path; }};
        auto picker = std::make_unique<VraxGraphicsPicker>(graphicsRoot, binding,
            QString::fromLatin1(VraxGraphicsPicker::kDefaultTitle),
            QString::fromLatin1(VraxGraphicsPicker::kDefaultConfirmLabel), nullptr, &defaults);
        picker->show();
        return picker;
    }

    QTemporaryDir dir;
    QTemporaryDir configDir;
    // Built from the path of configDir, so it has to stay declared after that member: members are
    // initialised in the order of their declaration.
    DefaultsStore defaults{configDir.path() + QStringLiteral("/defaults.json")};
    // A value that no picker would produce from the test folder. If it is still there afterwards,
    // nothing was written.
    std::optional<QString> selected = QStringLiteral("/kept/before.png");
};

TEST_F(VraxGraphicsPickerTest, OpensOnTheFirstCategoryWithNothingChosen)
{
    auto picker = open(root());
    EXPECT_EQ(picker->categories(), (QStringList{QStringLiteral("Frames"), QStringLiteral("Logos")}));
    EXPECT_EQ(picker->currentCategory(), QStringLiteral("Frames"));
    QStringList names;
    for (const QString& path : picker->itemPaths())
        names << QFileInfo(path).fileName();
    // Letter case is ignored and numbers compare by value, so "Set 2" comes before "Set 10" and
    // both before "silver". Other tests rely on these places: 0 is the broken file, 1 is gold and
    // 4 is silver.
    EXPECT_EQ(names,
        (QStringList{QStringLiteral("broken.png"), QStringLiteral("gold.png"), QStringLiteral("Set 2.png"),
            QStringLiteral("Set 10.png"), QStringLiteral("silver.jpg")}));
    EXPECT_FALSE(uitest::named<QPushButton>(picker, "confirmButton")->isEnabled());
    QTest::keyClick(picker.get(), Qt::Key_Return);
    EXPECT_TRUE(picker->isVisible()) << "Return does nothing while nothing is chosen";
    EXPECT_EQ(selected, QStringLiteral("/kept/before.png"));
}

TEST_F(VraxGraphicsPickerTest, ConfirmWritesTheAbsolutePathAndCancelWritesNothing)
{
    {
        // The inner block closes the cancelled picker before the second one opens, and the second
        // begins with nothing carried over from the first.
        auto picker = open(root());
        picker->choose(picker->itemPaths().at(1));
        QTest::mouseClick(uitest::named<QPushButton>(picker, "cancelButton"), Qt::LeftButton);
        EXPECT_EQ(picker->result(), QDialog::Rejected);
        EXPECT_EQ(selected, QStringLiteral("/kept/before.png"));
    }
    auto picker = open(root());
    picker->choose(picker->itemPaths().at(1));
    ASSERT_TRUE(uitest::named<QPushButton>(picker, "confirmButton")->isEnabled());
    QTest::mouseClick(uitest::named<QPushButton>(picker, "confirmButton"), Qt::LeftButton);
    EXPECT_EQ(picker->result(), QDialog::Accepted);
    ASSERT_TRUE(selected);
    EXPECT_TRUE(QDir::isAbsolutePath(*selected));
    EXPECT_TRUE(selected->endsWith(QStringLiteral("/Graphics/Frames/gold.png"))) << selected->toStdString();
    EXPECT_TRUE(QFile::exists(*selected));
}

TEST_F(VraxGraphicsPickerTest, TappingEachThumbnailChoosesItsFile)
{
    // The tap redraws the grid, replacing the cells the tap came from.
    auto picker = open(root());
    picker->resize(900, 700);
    const QStringList paths = picker->itemPaths();
    ASSERT_EQ(paths.size(), 5);
    for (int row = 0; row < paths.size(); ++row) {
        PhotoGrid* grid = uitest::named<PhotoGrid>(picker, "graphicsGrid");
        // Cell rectangles are in the coordinates of the viewport, so the click goes there and not
        // to the grid itself.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(row).center().toPoint());
        EXPECT_EQ(chosenShown(*picker), shownFor(paths.at(row)));
        if (row != 0) { // the first is no picture and gets no size
            EXPECT_TRUE(testsupport::waitUntil([&] { return picker->pixelSize(paths.at(row)).has_value(); }))
                << paths.at(row).toStdString();
        }
    }
    QTest::mouseClick(uitest::named<QPushButton>(picker, "confirmButton"), Qt::LeftButton);
    // Five files were tapped one after another, and only the last choice is written.
    EXPECT_EQ(selected, paths.last());
}

TEST_F(VraxGraphicsPickerTest, FilesAddedOrRemovedWhileOpenShowUpAndTheChoiceStays)
{
    auto picker = open(root());
    const QString gold = picker->itemPaths().at(1);
    picker->choose(gold);
    writePicture(root() + QStringLiteral("/Frames/bronze.png"), {300, 200}, QColor(0xCD, 0x7F, 0x32));
    // Nothing tells the picker to reload: it has to notice the new file by itself, which takes a
    // moment, so the test waits for the count to go from 5 to 6.
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->itemPaths().size() == 6; }));
    ASSERT_TRUE(QFile::remove(gold));
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->itemPaths().size() == 5; }));
    EXPECT_FALSE(picker->itemPaths().contains(gold));
    EXPECT_EQ(chosenShown(*picker), shownFor(gold)) << "a file gone from the list can still be confirmed";
    QTest::mouseClick(uitest::named<QPushButton>(picker, "confirmButton"), Qt::LeftButton);
    EXPECT_EQ(selected, gold);
}

TEST_F(VraxGraphicsPickerTest, ChosenFileShowsItsPixelAndPrintSize)
{
    auto picker = open(root());
    const QString gold = picker->itemPaths().at(1);
    picker->choose(gold);
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker->pixelSize(gold).has_value(); }));
    // The print size below follows from these pixels at 300 to the inch: 900 / 300 = 3.00 and 600
    // / 300 = 2.00.
    EXPECT_EQ(*picker->pixelSize(gold), QSize(900, 600));
    const auto labels = picker->findChildren<QLabel*>();
    const bool shown = std::ranges::any_of(labels, [](const QLabel* label) {
        return label->isVisible() && label->text() == QStringLiteral("900 × 600 px (3.00″ × 2.00″)");
    });
    EXPECT_TRUE(shown);

    // A file that is no picture gets no size, but can still be chosen.
    const QString broken = picker->itemPaths().at(0);
    // The spy is set up before the choice so that the signal cannot be missed. The signal comes
    // with the path even when no size could be read, and only that tells a failed reading from one
    // still under way.
    QSignalSpy read(picker.get(), &VraxGraphicsPicker::pixelSizeRead);
    picker->choose(broken);
    EXPECT_TRUE(uitest::named<QPushButton>(picker, "confirmButton")->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return read.contains(QVariantList{broken}); }));
    EXPECT_FALSE(picker->pixelSize(broken));
}

TEST_F(VraxGraphicsPickerTest, PickingACategoryRemembersItAndClearsTheChoice)
{
    auto picker = open(root());
    picker->choose(picker->itemPaths().at(1));
    picker->pickCategory(QStringLiteral("Logos"));
    EXPECT_FALSE(chosenShown(*picker));
    EXPECT_FALSE(uitest::named<QPushButton>(picker, "confirmButton")->isEnabled());
    // The category is stored as soon as it is picked; this picker was never confirmed.
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(VraxGraphicsCatalog::kCategoryKey)), QStringLiteral("Logos"));
    EXPECT_EQ(picker->itemPaths().size(), 1);
    picker.reset();

    // The next opening starts on it; a category that went away falls back without forgetting.
    EXPECT_EQ(open(root())->currentCategory(), QStringLiteral("Logos"));
    ASSERT_TRUE(QDir(root() + QStringLiteral("/Logos")).removeRecursively());
    EXPECT_EQ(open(root())->currentCategory(), QStringLiteral("Frames"));
    // Falling back to Frames must not overwrite the stored name, so Logos would be opened again if
    // its folder came back.
    EXPECT_EQ(defaults.stringValue(QString::fromLatin1(VraxGraphicsCatalog::kCategoryKey)), QStringLiteral("Logos"));
}

TEST_F(VraxGraphicsPickerTest, ThumbnailsAreSmallAndBoundedAndTheBrokenOneKeepsThePlaceholder)
{
    auto picker = open(root());
    picker->resize(820, 720);
    const QString silver = picker->itemPaths().at(4);
    ThumbnailStore& thumbnails = *uitest::named<ThumbnailStore>(picker, "graphicsThumbnails");
    // Asked for directly, so the result does not depend on which cells happen to be in view.
    thumbnails.request(silver);
    ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnails.thumbnail(silver).has_value(); }));
    const QImage thumb = *thumbnails.thumbnail(silver);
    EXPECT_LE(std::max(thumb.width(), thumb.height()), VraxGraphicsPicker::kThumbnailSide)
        << "a 3000-pixel picture is kept at cell size";
    EXPECT_EQ(thumbnails.maxBytes(), VraxGraphicsPicker::kThumbnailBytes);
    EXPECT_LE(thumbnails.cachedBytes(), thumbnails.maxBytes());

    const QString broken = picker->itemPaths().at(0);
    thumbnails.request(broken);
    // A broken file never gets a thumbnail to wait for. Once nothing is under way the attempt is
    // over, and the missing thumbnail below means failure and not delay.
    ASSERT_TRUE(testsupport::waitUntil([&] { return thumbnails.underWay() == 0; }));
    EXPECT_FALSE(thumbnails.thumbnail(broken));
}

// A 1-bit palette picture (left half red, right half transparent) in its cell:
// the red half red, the other half one even ground, not noise.
TEST_F(VraxGraphicsPickerTest, APalettePictureShowsItsColoursInItsCell)
{
    QDir().mkpath(root() + QStringLiteral("/Masks"));
    ASSERT_TRUE(QFile::copy(testsupport::fixturePath(QStringLiteral("images/one-bit-palette.png")),
        root() + QStringLiteral("/Masks/m.png")));
    auto picker = open(root());
    picker->resize(820, 720);
    picker->pickCategory(QStringLiteral("Masks"));
    ASSERT_EQ(picker->itemPaths().size(), 1);
    auto* grid = uitest::named<PhotoGrid>(*picker, "graphicsGrid");
    // Reads one row of pixels from the first cell, between two fractions of its width. In a cell
    // 200 wide, 0.1 to 0.4 covers the pixels from 20 up to 80 from its left edge. The grid is
    // grabbed anew on each call, so a repeated call sees later redraws.
    const auto shownRow = [&](double from, double to) {
        const QImage shown = grid->viewport()->grab().toImage();
        const QRectF cell = grid->cellRect(0);
        const int y = int(cell.top() + cell.width() / 2); // the middle of the square picture area
        std::vector<QColor> row;
        for (int x = int(cell.left() + cell.width() * from); x < int(cell.left() + cell.width() * to); ++x)
            row.push_back(shown.pixelColor(x, y));
        return row;
    };
    // Allows each channel to be almost 30 away from (200, 30, 30), which leaves room for scaling.
    const auto red = [](const QColor& c) {
        return std::abs(c.red() - 200) < 30 && std::abs(c.green() - 30) < 30 && std::abs(c.blue() - 30) < 30;
    };
    ASSERT_TRUE(testsupport::waitUntil([&] {
        QApplication::processEvents();
        return std::ranges::all_of(shownRow(0.1, 0.4), red);
    }));
    // The ranges 0.1 to 0.4 and 0.6 to 0.9 both keep away from the middle, where scaling mixes the
    // two halves, and from the edges of the cell.
    const std::vector<QColor> clear = shownRow(0.6, 0.9);
    // Comes first because front() needs an element and all_of is true for an empty row, which
    // would let the test pass without looking at a pixel.
    ASSERT_FALSE(clear.empty());
    EXPECT_FALSE(red(clear.front()));
    EXPECT_TRUE(std::ranges::all_of(clear, [&](const QColor& c) { return c == clear.front(); }));
    uitest::ReadingReport reading;
    reading.readInThemes(picker.get(), QStringLiteral("vrax-graphics-picker-palette"));
    reading.expectReadable();
}

TEST_F(VraxGraphicsPickerTest, MissingRootShowsTheEmptyStateWithAWayOut)
{
    const QString missing = dir.path() + QStringLiteral("/nowhere");
    auto picker = open(missing);
    EXPECT_TRUE(picker->categories().isEmpty());
    EXPECT_TRUE(picker->itemPaths().isEmpty());
    const auto labels = picker->findChildren<QLabel*>();
    const auto visibleText = [&](const QString& text) {
        return std::ranges::any_of(labels, [&](const QLabel* l) { return l->isVisible() && l->text() == text; });
    };
    EXPECT_TRUE(visibleText(QStringLiteral("No categories found")));
    EXPECT_TRUE(visibleText(missing));
    EXPECT_FALSE(uitest::named<QPushButton>(picker, "confirmButton")->isVisible());
    const auto buttons = picker->findChildren<QPushButton*>();
    // Found by its visible text, because the usual buttons of the footer are not what this state
    // shows.
    auto way
        = std::ranges::find_if(buttons, [](const QPushButton* b) { return b->isVisible() && b->text() == "Cancel"; });
    ASSERT_NE(way, buttons.end());
    QTest::mouseClick(*way, Qt::LeftButton);
    EXPECT_EQ(picker->result(), QDialog::Rejected);
    EXPECT_EQ(selected, QStringLiteral("/kept/before.png"));
}

// Pictures of the sheet for a person to look at.
TEST_F(VraxGraphicsPickerTest, Screenshots)
{
    uitest::inLightAndDark(QStringLiteral("vrax-graphics-picker"), [&](const QString& shot) {
        auto picker = open(root());
        picker->resize(820, 720);
        const QString gold = picker->itemPaths().at(1);
        picker->choose(gold);
        const ThumbnailStore& thumbnails = *uitest::named<ThumbnailStore>(picker, "graphicsThumbnails");
        // Waits until the size is known and no thumbnail is still being made, so the picture does
        // not show placeholders that are about to be replaced.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            QApplication::processEvents();
            return picker->pixelSize(gold) && thumbnails.underWay() == 0 && thumbnails.thumbnail(gold);
        }));
        EXPECT_TRUE(uitest::screenshot(*picker, shot)) << shot.toStdString();
    });
    uitest::inThemes(QStringLiteral("vrax-graphics-picker-empty"), {AppTheme::light}, [&](const QString& shot) {
        auto picker = open(dir.path() + QStringLiteral("/nowhere"));
        picker->resize(700, 600);
        EXPECT_TRUE(uitest::screenshot(*picker, shot)) << shot.toStdString();
    });
}

} // namespace
