// Numbers written into files: the same text under every locale.
#include "foundation/NumberText.h"
#include "support/LocaleTest.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

using NumberTextTest = testsupport::LocaleTest;

// Whole numbers keep a ".0" so they still read as decimals, and negative zero keeps its sign. The
// exponent form starts below 0.0001 and is in use at 1e16, where no ".0" is added.
TEST_P(NumberTextTest, ShortestRoundTripTexts)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {1.0, "1.0"},
        {0.0, "0.0"},
        {-2.0, "-2.0"},
        {-0.0, "-0.0"},
        {0.85, "0.85"},
        {-0.125, "-0.125"},
        {1.0 / 3, "0.3333333333333333"},
        {0.000012, "1.2e-05"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {100000.0, "100000.0"},
        {1234567.5, "1234567.5"},
        {1e16, "1e+16"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText::shortest(c.value), QLatin1String(c.text)) << c.text;
}

// A tie goes to the even digit: 2.5 is exact in binary and gives "2" with no decimals, not "3".
// Infinity ignores the number of decimals.
TEST_P(NumberTextTest, FixedDecimalsRoundToNearest)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.25, 3, "0.250"},
        {-0.1, 3, "-0.100"},
        {1.2, 3, "1.200"},
        {0.0, 3, "0.000"},
        {1.0004, 3, "1.000"},
        {0.0006, 3, "0.001"},
        {1234567.891, 2, "1234567.89"},
        {2.5, 0, "2"},
        {std::numeric_limits<double>::infinity(), 3, "inf"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NumberText::fixed(c.value, c.decimals), QLatin1String(c.text)) << c.text;
}

// Runs both tests once per locale, so a decimal comma or digit grouping taken from the locale
// would show up as a failure under that locale's name.
INSTANTIATE_TEST_SUITE_P(
    Locales, NumberTextTest, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

} // namespace
