/*
 * Checks that the selection in a burst stays with its photo when the list of photos is replaced.
 * One table-driven test builds a first list, performs the taps, sets a new list if the case has
 * one, and compares the selected position and the photo handed over. Photos are told apart by
 * QImage::cacheKey, so identity counts and not equal pixels.
 */
#include "presentation/BurstSelection.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace {

constexpr int kNew = -1;

struct SelectionCase {
    const char* name;
    int count;
    std::vector<int> taps;
    /// The presenter's new list afterwards, as positions in the first list (kNew for a new photo); none for no change.
    std::optional<std::vector<int>> changed;
    std::optional<int> selected;
    /// Which photo of the first list "Use Photo" hands over.
    std::optional<int> chosen;
};

QImage photo(int n)
{
    // Each call makes a new image with its own cache key, even for the same n, so a photo that is
    // meant to stay the same must be copied from the first list.
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(QColor::fromHsv((n * 37) % 360, 200, 200));
    return image;
}

class BurstSelectionCases : public testing::TestWithParam<SelectionCase> { };

TEST_P(BurstSelectionCases, SelectAndHandOver)
{
    const SelectionCase& c = GetParam();
    QList<QImage> first;
    for (int n = 0; n < c.count; ++n)
        first.push_back(photo(n));
    BurstSelection selection(first);
    for (int tap : c.taps)
        selection.select(tap);
    // No list and an empty list are different cases: the first skips setPhotos, the second empties
    // the burst.
    if (c.changed) {
        QList<QImage> next;
        for (int n : *c.changed)
            next.push_back(n == kNew ? photo(100 + int(next.size())) : first.at(n));
        selection.setPhotos(next);
    }
    EXPECT_EQ(selection.selectedIndex(), c.selected);
    EXPECT_EQ(selection.canUse(), c.selected.has_value());
    const std::optional<QImage> chosen = selection.chosen();
    // Stops here on a mismatch, as c.chosen is dereferenced below.
    ASSERT_EQ(chosen.has_value(), c.chosen.has_value());
    if (chosen) {
        // selected counts in the new list, chosen in the first. With photo 1 tapped and a new one
        // inserted in front, the selection is at 2 while the photo handed over is still
        // first.at(1).
        EXPECT_EQ(chosen->cacheKey(), first.at(*c.chosen).cacheKey());
    }
}

// An empty pair of braces in the third place means no change of list, while std::vector<int>{}
// means a change to an empty one. In the case {1, 1} both entries share one cache key, so the key
// alone can't decide and the selection must stay at position 1.
INSTANTIATE_TEST_SUITE_P(Table, BurstSelectionCases,
    testing::Values(SelectionCase{"NothingAtStart", 3, {}, {}, {}, {}}, SelectionCase{"EmptyBurst", 0, {}, {}, {}, {}},
        SelectionCase{"ATapSelects", 3, {1}, {}, 1, 1},
        SelectionCase{"ASecondTapMovesTheSelection", 3, {1, 2}, {}, 2, 2},
        SelectionCase{"TappingTheSelectedPhotoKeepsIt", 3, {1, 1}, {}, 1, 1},
        SelectionCase{"APositionOutsideTheBurstChangesNothing", 3, {0, 3, -1}, {}, 0, 0},
        SelectionCase{"OnAnEmptyBurstNothingIsSelected", 0, {0}, {}, {}, {}},
        SelectionCase{"TheSameListAgainKeepsTheSelection", 3, {2}, std::vector<int>{0, 1, 2}, 2, 2},
        // The operator's photo is handed over, not the one that took its place.
        SelectionCase{
            "APhotoInsertedInFrontMovesTheSelectionWithItsPhoto", 3, {1}, std::vector<int>{kNew, 0, 1, 2}, 2, 1},
        SelectionCase{"AShorterListKeepsTheSelectedPhotoWhereItIs", 4, {2}, std::vector<int>{1, 2}, 1, 2},
        SelectionCase{"TheSelectedPhotoRemovedClearsTheSelection", 3, {1}, std::vector<int>{0, 2}, {}, {}},
        SelectionCase{"ListShrunkBelowTheSelectionHandsOverNothing", 3, {2}, std::vector<int>{0}, {}, {}},
        SelectionCase{"TheSamePictureTwiceStaysOnTheTappedOne", 2, {1}, std::vector<int>{1, 1}, 1, 1},
        SelectionCase{"AnEmptiedBurstSelectsNothing", 3, {0}, std::vector<int>{}, {}, {}}),
    [](const testing::TestParamInfo<SelectionCase>& info) { return std::string(info.param.name); });

TEST(BurstSelection, IndexedPhotosPairEachPhotoWithItsPosition)
{
    const QList<QImage> photos{photo(0), photo(1), photo(2)};
    const BurstSelection selection(photos);
    const auto indexed = selection.indexedPhotos();
    ASSERT_EQ(indexed.size(), 3u);
    for (int n = 0; n < 3; ++n) {
        // The id is the position in the list, counted from 0.
        EXPECT_EQ(indexed[std::size_t(n)].id, n);
        EXPECT_EQ(indexed[std::size_t(n)].image.cacheKey(), photos.at(n).cacheKey());
    }
}

} // namespace
