#include "presentation/PhotoGridLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

struct BoundedCase {
    const char* name;
    double width;
    double minimum;
    double spacing;
    double maximum;
    qint64 items;
    qint64 columns;
    double cellWidth;
    double gridWidth;
};

class BoundedLayout : public testing::TestWithParam<BoundedCase> { };

TEST_P(BoundedLayout, CountsColumnsAndCapsCells)
{
    const BoundedCase& c = GetParam();
    const auto layout = PhotoGridLayout::clamped(c.width, c.maximum, c.minimum, c.spacing, c.items);
    EXPECT_EQ(layout.count, c.columns);
    EXPECT_NEAR(layout.cellWidth, c.cellWidth, 1e-9);
    EXPECT_NEAR(layout.gridWidth, c.gridWidth, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, BoundedLayout,
    testing::Values(
        // The width decides: every cell between the minimum and the maximum, the width filled.
        BoundedCase{"tenItems", 600, 100, 12, 180, 10, 5, 110.4, 600},
        // Fewer items than fit: they share one row and widen up to the maximum; the grid is narrower.
        BoundedCase{"twoItems", 600, 100, 12, 180, 2, 2, 180, 372},
        BoundedCase{"fiveItems", 600, 100, 12, 180, 5, 5, 110.4, 600},
        BoundedCase{"noItems", 600, 100, 12, 180, 0, 1, 180, 180},
        BoundedCase{"narrowerThanOneCell", 80, 100, 12, 180, 10, 1, 80, 80},
        BoundedCase{"zeroWidth", 0, 100, 12, 180, 10, 1, 0, 0},
        // The quotient is exactly 3 here, and just under it with a tenth less: truncated to 2.
        BoundedCase{"exactQuotient", 346, 110, 8, 500, 10, 3, 110, 346},
        BoundedCase{"justUnderQuotient", 345.9, 110, 8, 500, 10, 2, 168.95, 345.9},
        // A maximum below the minimum: the count still comes from the minimum.
        BoundedCase{"maximumBelowMinimum", 1000, 100, 12, 90, 20, 9, 90, 906}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoundedLayout, UnusableInputsGiveOneColumn)
{
    // A minimum plus spacing that is not positive, or a width that is no number, cannot count columns.
    EXPECT_EQ(PhotoGridLayout::clamped(600, 180, 0, 0, 10).count, 1);
    EXPECT_EQ(PhotoGridLayout::clamped(600, 180, -20, 8, 10).count, 1);
    EXPECT_EQ(PhotoGridLayout::clamped(std::numeric_limits<double>::infinity(), 180, 100, 12, 10).count, 1);
    EXPECT_EQ(PhotoGridLayout::clamped(std::nan(""), 180, 100, 12, 10).count, 1);
    EXPECT_EQ(PhotoGridLayout::clamped(1e300, 180, 1e-300, 0, 10).count, 1);
}

struct AdaptiveCase {
    const char* name;
    double width;
    double minimum;
    double spacing;
    qint64 items;
    double maximumCellWidth; // the widest cell whose row fits the height in view
    qint64 columns;
    double cellWidth;
    double gridWidth;
};

class AdaptiveLayout : public testing::TestWithParam<AdaptiveCase> { };

TEST_P(AdaptiveLayout, NeverMoreColumnsThanItems)
{
    const AdaptiveCase& c = GetParam();
    const auto layout = PhotoGridLayout::adaptive(c.width, c.minimum, c.spacing, c.items, c.maximumCellWidth);
    EXPECT_EQ(layout.count, c.columns);
    EXPECT_NEAR(layout.cellWidth, c.cellWidth, 1e-9);
    EXPECT_NEAR(layout.gridWidth, c.gridWidth, 1e-9);
}

constexpr double kTall = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(Table, AdaptiveLayout,
    testing::Values(
        // One photo takes the whole width; a few share it; many fill as many columns as fit.
        AdaptiveCase{"onePhotoFillsTheWidth", 880, 110, 8, 1, kTall, 1, 880, 880},
        AdaptiveCase{"twoPhotosShareIt", 880, 110, 8, 2, kTall, 2, 436, 880},
        AdaptiveCase{"fourPhotosInFourColumns", 804, 110, 8, 4, kTall, 4, 195, 804},
        AdaptiveCase{"threeItemsOfFiveThatFit", 600, 110, 8, 3, kTall, 3, (600 - 16) / 3.0, 600},
        AdaptiveCase{"asManyAsFit", 600, 110, 8, 40, kTall, 5, 113.6, 600},
        AdaptiveCase{"exactlyAsManyAsFit", 600, 110, 8, 5, kTall, 5, 113.6, 600},
        AdaptiveCase{"noItemsOneColumn", 600, 110, 8, 0, kTall, 1, 600, 600},
        AdaptiveCase{"narrowerThanOneCell", 50, 110, 8, 10, kTall, 1, 50, 50},
        // The height in view caps a cell: one photo in a wide, low area is as tall as the area.
        AdaptiveCase{"onePhotoInALowArea", 1320, 110, 8, 1, 520, 1, 520, 520},
        AdaptiveCase{"twoPhotosInALowArea", 1320, 110, 8, 2, 520, 2, 520, 1048},
        // ... but never below the minimum the columns were counted from.
        AdaptiveCase{"aCapBelowTheMinimum", 600, 110, 8, 40, 60, 5, 110, 582},
        AdaptiveCase{"manyPhotosUncapped", 1320, 110, 8, 40, 520, 11, (1320 - 80) / 11.0, 1320}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
