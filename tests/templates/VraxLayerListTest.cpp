/*
 * Checks what a layer list shows and allows: the order of its rows, the pixel and inch texts for
 * paper and frames, and whether a layer can move forward or backward. Order and moves are both
 * decided from z-indexes, while the results refer to layers by their index in the template. The
 * figure tests are parameterized by locale, because the texts must not change with it. Two kinds
 * of rounding are kept apart: paper sizes drop the fraction, frames round to the nearest.
 */
#include "templates/VraxLayerList.h"
#include "support/TemplateTestSupport.h"
#include "templates/VraxLayerSamples.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace L = VraxLayerList;
using namespace vraxsamples;

TEST(VraxLayerListTest, TopmostFirstEqualOnesInFileOrder)
{
    struct Case {
        std::vector<std::int64_t> zindexes;
        std::vector<int> order;
    };
    // Each order lists file indexes, highest z-index first: {5, 1, 5} gives 0, 2, 1, as the two
    // fives keep their file order. The row with both int64 limits needs a real comparison, since
    // subtracting one from the other would overflow.
    const Case cases[] = {
        {{}, {}},
        {{5, 1, 5}, {0, 2, 1}},
        {{0, -3}, {0, 1}},
        {{-3, 0}, {1, 0}},
        {{10, 20, 20, 5}, {1, 2, 0, 3}},
        {{std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max(), 0}, {1, 2, 0}},
    };
    for (const Case& c : cases) {
        std::vector<VraxLayer> layers;
        // Odd indexes become text boxes and even ones nodes, so the order is shown to depend on
        // the z-index and not on the kind.
        for (std::size_t i = 0; i < c.zindexes.size(); ++i)
            layers.push_back(i % 2 ? VraxLayer(textbox(c.zindexes[i])) : VraxLayer(node(c.zindexes[i])));
        EXPECT_EQ(L::displayOrder(withLayers(layers)), c.order);
    }
}

using VraxLayerListFigures = templatetest::LocaleTest;

TEST_P(VraxLayerListFigures, InchesTrimZerosInEveryLocale)
{
    struct Case {
        double pixels;
        double dpi;
        const char* figure;
    };
    // Pixels over dpi, rounded to two decimals, then stripped of trailing zeros: 2550 / 300 = 8.50
    // reads 8.5. Trimming must stop at the decimal point, or 10 would turn into 1.
    const Case cases[] = {
        {1800, 300, "6\""},
        {3000, 300, "10\""},
        {2550, 300, "8.5\""},
        {1000, 300, "3.33\""},
        {700, 300, "2.33\""},
        {150, 300, "0.5\""},
        {45, 300, "0.15\""},
        {299, 300, "1\""}, // rounded before trimming
        {1, 300, "0\""},
        {0, 300, "0\""},
        {-3.2, 300, "-0.01\""},
        {1234.9, 300, "4.12\""},
        {254.5, 254.5, "1\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::inches(c.pixels, c.dpi), QString::fromUtf8(c.figure)) << c.pixels << " at " << c.dpi;
}

TEST_P(VraxLayerListFigures, PaperAndFrameTexts)
{
    EXPECT_EQ(L::paperSizeText({1800, 1200}, 300), u"1800 \u00D7 1200 px  (6\" \u00D7 4\")"_qs);
    // The inches come from the unrounded width: 1234.9 / 300 is 4.12, whereas the shown 1234 would
    // give 4.11.
    EXPECT_EQ(L::paperSizeText({1234.9, 1000}, 300), u"1234 \u00D7 1000 px  (4.12\" \u00D7 3.33\")"_qs);

    struct Case {
        QRectF frame;
        const char16_t* origin;
        const char16_t* size;
    };
    // Pixels and inches round separately, so a height of 0.9 reads 1 px but 0 inches. In the last
    // row the origin x is 100 - 40 = 60 and the width turns positive.
    const Case cases[] = {
        {{150, 300, 600, 450}, u"150, 300 px  (0.5\", 1\")", u"600 \u00D7 450 px  (2\" \u00D7 1.5\")"},
        // A frame's numbers as the file gets them: the nearest, halves away from zero.
        {{12.7, -3.2, 600.4, 0.9}, u"13, -3 px  (0.04\", -0.01\")", u"600 \u00D7 1 px  (2\" \u00D7 0\")"},
        // a negative size: the origin is the smallest corner
        {{100, 50, -40, 20}, u"60, 50 px  (0.2\", 0.17\")", u"40 \u00D7 20 px  (0.13\" \u00D7 0.07\")"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(L::originText(c.frame, 300), QString::fromUtf16(c.origin));
        EXPECT_EQ(L::frameSizeText(c.frame, 300), QString::fromUtf16(c.size));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Locales, VraxLayerListFigures, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

TEST(VraxLayerListTest, WholeNumbersNeverOverflow)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(L::wholeNumber(12.9), u"12"_qs);
    EXPECT_EQ(L::wholeNumber(-3.2), u"-3"_qs);
    EXPECT_EQ(L::wholeNumber(-0.5), u"0"_qs);
    EXPECT_EQ(L::wholeNumber(inf), u"inf"_qs);
    EXPECT_EQ(L::wholeNumber(-inf), u"-inf"_qs);
    EXPECT_EQ(L::wholeNumber(std::nan("")), u"nan"_qs);
    // Far beyond int64, so it can't go through an integer cast; the digits are the exact value of
    // the double nearest to 1e30. The next value, -2^63, is the lowest int64 and still fits.
    EXPECT_EQ(L::wholeNumber(1e30), u"1000000000000000019884624838656"_qs);
    EXPECT_EQ(L::wholeNumber(-9223372036854775808.0), u"-9223372036854775808"_qs);
    // A frame's numbers round as the serializer writes them.
    EXPECT_EQ(L::frameNumber(12.9), u"13"_qs);
    EXPECT_EQ(L::frameNumber(206.5), u"207"_qs);
    // The same -0.5 gives 0 in wholeNumber, which cuts towards zero, and -1 here, where halves go
    // away from zero.
    EXPECT_EQ(L::frameNumber(-0.5), u"-1"_qs);
    EXPECT_EQ(L::frameNumber(-0.4), u"0"_qs);
    EXPECT_EQ(L::frameNumber(inf), u"inf"_qs);
    EXPECT_EQ(L::frameNumber(-9223372036854775808.0), u"-9223372036854775808"_qs);
}

TEST(VraxLayerListTest, MoveButtonsNeedAStrictNeighbour)
{
    struct Case {
        std::vector<std::int64_t> zindexes;
        int index;
        bool forward;
        bool backward;
    };
    // A move needs a layer with a strictly higher or lower z-index. In {4, 4, 1} the first layer
    // can't pass its twin at 4 but can go behind the 1. An index outside the list answers false
    // both ways.
    const Case cases[] = {
        {{7}, 0, false, false},
        {{10, 20, 5}, 1, false, true},
        {{10, 20, 5}, 2, true, false},
        {{10, 20, 5}, 0, true, true},
        {{4, 4}, 0, false, false},
        {{4, 4}, 1, false, false},
        {{4, 4, 1}, 0, false, true},
        {{10, 20}, 2, false, false}, // no such layer
        {{10, 20}, -1, false, false},
    };
    for (const Case& c : cases) {
        std::vector<VraxLayer> layers;
        for (const auto z : c.zindexes)
            layers.push_back(graphic(z));
        const VraxTemplate t = withLayers(layers);
        SCOPED_TRACE(c.index);
        EXPECT_EQ(L::canMoveForward(t, c.index), c.forward);
        EXPECT_EQ(L::canMoveBackward(t, c.index), c.backward);
    }
}

} // namespace
