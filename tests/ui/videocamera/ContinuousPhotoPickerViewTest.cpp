/*
 * Tests the dialog that lets the user keep one photo of a burst. Taps go to the grid's viewport as
 * real mouse clicks, and the selection is read back from painted pixels as well as from the index,
 * so the tests check what the user sees. The chosen image is followed by its cache key from the
 * burst through the picker to the signal. Replacing the burst while the picker is open must keep
 * the selection on the same photo, not on the same row.
 */
#include "ui/videocamera/ContinuousPhotoPickerView.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/ThemeScreenshots.h"
#include "ui/photogrid/PhotoGrid.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

namespace {

// Makes plain photos with hues 60 degrees apart: 0, 60, 120 and so on. Six is the most it can
// make, as a seventh would need hue 360, outside QColor's range. The colours are dim, which helps
// to tell them from the selection border.
QList<QImage> burstOf(int count)
{
    QList<QImage> photos;
    for (int n = 0; n < count; ++n) {
        QImage photo(480, 270, QImage::Format_RGB32);
        photo.fill(QColor::fromHsv(n * 60, 120, 90));
        photos << photo;
    }
    return photos;
}

PhotoGrid* gridOf(ContinuousPhotoPickerView& picker)
{
    return uitest::named<PhotoGrid>(picker, "grid");
}

// Clicks the centre of the cell. The viewport receives the event, since the cell's rectangle is in
// its coordinates.
void tap(ContinuousPhotoPickerView& picker, int row)
{
    QTest::mouseClick(gridOf(picker)->viewport(), Qt::LeftButton, {}, gridOf(picker)->cellRect(row).center().toPoint());
}

/// Whether the cell of `row` shows the selection border, read off its left edge.
bool bordered(ContinuousPhotoPickerView& picker, int row)
{
    const QImage shown = gridOf(picker)->viewport()->grab().toImage();
    const QRectF cell = gridOf(picker)->cellRect(row);
    // One pixel in from the left edge and half a cell width down, where the border runs beside the
    // photo.
    const QPoint probe(int(cell.left()) + 1, int(cell.top() + cell.width() / 2));
    return QColor(shown.pixel(probe)) == picker.palette().color(QPalette::Highlight);
}

// Checks every row and not just the expected one, so that a border left behind on an old cell
// shows up in the comparison.
std::vector<int> borderedRows(ContinuousPhotoPickerView& picker)
{
    std::vector<int> rows;
    for (int row = 0; row < gridOf(picker)->model()->rowCount(); ++row) {
        if (bordered(picker, row))
            rows.push_back(row);
    }
    return rows;
}

TEST(ContinuousPhotoPickerView, TapsMoveOneBorderAndUsePhotoHandsOverTheSelectedPhoto)
{
    const QList<QImage> burst = burstOf(5);
    ContinuousPhotoPickerView picker(burst);
    QSignalSpy selected(&picker, &ContinuousPhotoPickerView::photoSelected);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Choose a Photo"));
    EXPECT_EQ(gridOf(picker)->options().minimumCellSize, 140);
    // Nothing is chosen for the user, and so the button that hands over a photo starts disabled.
    EXPECT_EQ(borderedRows(picker), std::vector<int>{});
    EXPECT_FALSE(uitest::named<QPushButton>(picker, "useButton")->isEnabled());

    tap(picker, 1);
    EXPECT_EQ(picker.selectedIndex(), 1);
    EXPECT_EQ(borderedRows(picker), std::vector<int>{1});
    EXPECT_TRUE(uitest::named<QPushButton>(picker, "useButton")->isEnabled());
    tap(picker, 3);
    EXPECT_EQ(borderedRows(picker), std::vector<int>{3});
    // A second tap on the selected photo keeps it selected; it does not toggle.
    tap(picker, 3);
    EXPECT_EQ(borderedRows(picker), std::vector<int>{3});
    EXPECT_TRUE(uitest::screenshot(picker, QStringLiteral("burst-picker-selected")));

    uitest::button(picker, QStringLiteral("Use Photo"))->click();
    ASSERT_EQ(selected.count(), 1);
    // Copies of a QImage share one cache key until one is changed, so equal keys prove that this
    // very photo was handed over, not one that looks alike.
    EXPECT_EQ(selected.first().first().value<QImage>().cacheKey(), burst.at(3).cacheKey());
    // Only the presenter closes the picker.
    EXPECT_TRUE(picker.isVisible());
}

TEST(ContinuousPhotoPickerView, CancelClosesWithoutAPhoto)
{
    ContinuousPhotoPickerView picker(burstOf(3));
    QSignalSpy selected(&picker, &ContinuousPhotoPickerView::photoSelected);
    picker.show();
    // Selects first, so the test shows that Cancel gives nothing even when there is a photo to
    // give.
    tap(picker, 0);
    uitest::button(picker, QStringLiteral("Cancel"))->click();
    EXPECT_FALSE(picker.isVisible());
    EXPECT_EQ(picker.result(), QDialog::Rejected);
    EXPECT_EQ(selected.count(), 0);
}

TEST(ContinuousPhotoPickerView, NeverSmallerThan600By500AndEmptyBurstsOfferNothing)
{
    ContinuousPhotoPickerView picker({});
    picker.show();
    // Asks for less than the minimum, which the dialog must refuse in both directions.
    picker.resize(300, 200);
    EXPECT_GE(picker.width(), 600);
    EXPECT_GE(picker.height(), 500);
    EXPECT_EQ(gridOf(picker)->model()->rowCount(), 0);
    EXPECT_FALSE(uitest::named<QPushButton>(picker, "useButton")->isEnabled());
    EXPECT_TRUE(uitest::screenshot(picker, QStringLiteral("burst-picker-empty")));
}

TEST(ContinuousPhotoPickerView, TheSelectionStaysOnItsPhotoWhenThePresenterChangesTheBurst)
{
    QList<QImage> burst = burstOf(3);
    ContinuousPhotoPickerView picker(burst);
    QSignalSpy selected(&picker, &ContinuousPhotoPickerView::photoSelected);
    picker.show();
    tap(picker, 1);
    // Keeps its own handle on the photo, because the positions in the list are about to shift.
    const QImage picked = burst.at(1);
    // Hue 300 does not occur among the three photos, and putting it in front moves the selected
    // one from row 1 to row 2.
    burst.prepend(burstOf(6).at(5));
    picker.setPhotos(burst);
    EXPECT_EQ(borderedRows(picker), std::vector<int>{2});
    uitest::button(picker, QStringLiteral("Use Photo"))->click();
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().value<QImage>().cacheKey(), picked.cacheKey());

    // Its photo gone, nothing is selected and nothing can be handed over.
    burst.removeAt(2);
    picker.setPhotos(burst);
    EXPECT_EQ(borderedRows(picker), std::vector<int>{});
    EXPECT_FALSE(uitest::named<QPushButton>(picker, "useButton")->isEnabled());
    // Clicking a disabled button does nothing, so the count stays at the one photo handed over
    // before.
    uitest::button(picker, QStringLiteral("Use Photo"))->click();
    EXPECT_EQ(selected.count(), 1);
}

} // namespace
