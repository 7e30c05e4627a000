/*
 * Checks the readers of numbers, integers, sizes, rects, colours and yes/no texts against tables
 * of accepted and refused input. Each test is parameterised over the locales in kTestLocales, so a
 * reader that followed the decimal sign of the current locale would fail on "0.5" or "0,5" in one
 * of them. Refused text must give an empty result and not a zero, so that a caller can tell a bad
 * value from a real 0; only isYes has no such third answer and gives false.
 */
#include "templates/VraxValueText.h"
#include "support/TemplateTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace VraxValueText;

using VraxValueTextTest = templatetest::LocaleTest;

TEST_P(VraxValueTextTest, Numbers)
{
    struct Case {
        const char16_t* text;
        std::optional<double> expected;
    };
    // A hexadecimal text may carry a sign and a binary exponent: "0x1p3" is 1 times 2 to the 3rd,
    // so 8, and "-0x10" is -16. The last rows pin the range: 1e9 still reads, while 1e10 and -2e9
    // are refused although a double holds them.
    const Case cases[] = {
        {u"0.5", 0.5},
        {u"-2.25", -2.25},
        {u"+3", 3},
        {u"1e3", 1000},
        {u".5", 0.5},
        {u"5.", 5},
        {u"0x1p3", 8},
        {u"-0x10", -16},
        {u"7", 7},
        // unreadable: locale forms, blanks, extra text
        {u"0,5", std::nullopt},
        {u" 1", std::nullopt},
        {u"1 ", std::nullopt},
        {u"", std::nullopt},
        {u"abc", std::nullopt},
        {u"1e", std::nullopt},
        {u"--1", std::nullopt},
        {u"+-1", std::nullopt},
        // non-finite and absurd values fall back to the defaults
        {u"inf", std::nullopt},
        {u"-infinity", std::nullopt},
        {u"nan", std::nullopt},
        {u"1e400", std::nullopt},
        {u"1e10", std::nullopt},
        {u"-2e9", std::nullopt},
        {u"1e9", 1e9},
    };
    for (const auto& c : cases)
        EXPECT_EQ(number(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST_P(VraxValueTextTest, Integers)
{
    struct Case {
        const char16_t* text;
        std::optional<std::int64_t> expected;
    };
    // The largest 64-bit value reads exactly and one more is refused, not wrapped or clamped.
    // "3.0" is refused although its fraction is zero.
    const Case cases[] = {
        {u"3", 3},
        {u"-2", -2},
        {u"+4", 4},
        {u"9223372036854775807", INT64_MAX},
        {u"3.0", std::nullopt},
        {u"three", std::nullopt},
        {u" 3", std::nullopt},
        {u"+-3", std::nullopt},
        {u"9223372036854775808", std::nullopt},
        {u"", std::nullopt},
        {u"-", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(integer(QStringView(c.text)), c.expected) << QString::fromUtf16(c.text).toStdString();
}

TEST_P(VraxValueTextTest, SizesAndRects)
{
    // Braces and empty fields between commas do not count: ",1200,,1800," still leaves the two
    // parts 1200 and 1800.
    for (const char16_t* text : {u"{1200, 1800}", u"{1200,1800}", u"1200, 1800", u"{{1200, 1800}}", u",1200,,1800,"}) {
        const auto s = size(QStringView(text));
        ASSERT_TRUE(s) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(s->width(), 1200);
        EXPECT_EQ(s->height(), 1800);
    }
    // Refused for one or three parts, for a tab or newline where a plain space passes, and for a
    // part beyond the range of numbers.
    for (const char16_t* text : {u"{1200}", u"{1200, 1800, 5}", u"{1200,\t1800}", u"{1200, 1800\n}", u"{1e12, 5}"})
        EXPECT_FALSE(size(QStringView(text))) << QString::fromUtf16(text).toStdString();

    for (const char16_t* text : {u"{{10, 20}, {300, 400}}", u",,10,20,,300,400", u"{{10.0,20},{3e2,400}}"}) {
        const auto r = rect(QStringView(text));
        ASSERT_TRUE(r) << QString::fromUtf16(text).toStdString();
        EXPECT_EQ(*r, QRectF(10, 20, 300, 400));
    }
    for (const char16_t* text : {u"{{10, 20}, {300}}", u"{{10, x}, {300, 400}}", u"{{nan, 0}, {1, 1}}"})
        EXPECT_FALSE(rect(QStringView(text))) << QString::fromUtf16(text).toStdString();
}

TEST_P(VraxValueTextTest, Colours)
{
    // Alpha is the last pair of digits: in FF000080 it is 0x80, so 128 of 255.
    const VraxColor translucentRed = VraxColor::sRGB(1, 0, 0, 128 / 255.0);
    for (const char16_t* text : {u"#FF000080", u"ff000080", u" ##FF000080## "})
        EXPECT_EQ(color(QStringView(text)), translucentRed) << QString::fromUtf16(text).toStdString();
    EXPECT_EQ(color(u"#00FF00"), VraxColor::sRGB(0, 1, 0, 1));
    // The sign counts as one of the eight characters. Minus 0x1000000 is minus one step in red's
    // place, so red is -1/255 and the three lower bytes, alpha among them, are 0.
    EXPECT_EQ(color(u"#-1000000"), VraxColor::sRGB(-1 / 255.0, 0, 0, 0));
    for (const char16_t* text : {u"#F00", u"#FF00000", u"#GG0000", u"", u"#FF 000"})
        EXPECT_FALSE(color(QStringView(text))) << QString::fromUtf16(text).toStdString();
}

TEST_P(VraxValueTextTest, Booleans)
{
    // Case does not matter, but blanks do: " yes" is refused below, unlike a colour with blanks
    // around it.
    for (const char16_t* text : {u"YES", u"True", u"1", u"yes"})
        EXPECT_TRUE(isYes(QStringView(text))) << QString::fromUtf16(text).toStdString();
    for (const char16_t* text : {u"y", u"on", u"2", u"", u" yes"})
        EXPECT_FALSE(isYes(QStringView(text))) << QString::fromUtf16(text).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Locales, VraxValueTextTest, ::testing::ValuesIn(testsupport::kTestLocales));

} // namespace
