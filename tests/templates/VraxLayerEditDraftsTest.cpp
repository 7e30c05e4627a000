/*
 * Checks the values an editor for layers works with before they are written back. Numbers become
 * labels and are stepped within a range, angles are converted between radians and degrees, and
 * typed text is reduced to what XML can hold. Choice lists gain an entry when the current value is
 * not in their table. Decoration drafts are seeded from a layer's records or from defaults and
 * later turned into records again, where an unchanged draft must give back what it was seeded
 * with.
 */
#include "templates/VraxLayerEditDrafts.h"
#include "support/TemplateTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

namespace E = VraxLayerEditDrafts;
constexpr double kInf = std::numeric_limits<double>::infinity();

using VraxLayerEditLabels = templatetest::LocaleTest;

TEST_P(VraxLayerEditLabels, StepperLabelsInEveryLocale)
{
    EXPECT_EQ(E::fontSizeLabel(24), u"24 pt"_qs);
    // Font sizes are cut, not rounded: 12.9 gives 12. Degrees are rounded instead, so 28.65
    // becomes 29 further down.
    EXPECT_EQ(E::fontSizeLabel(12.9), u"12 pt"_qs);
    // sizes only a stored file can hold still get a label
    EXPECT_EQ(E::fontSizeLabel(kInf), u"inf pt"_qs);
    // The label shows the exact value of the double nearest to 1e30. It is far beyond any 64-bit
    // integer, so going through an integer conversion would not work here.
    EXPECT_EQ(E::fontSizeLabel(1e30), u"1000000000000000019884624838656 pt"_qs);
    EXPECT_EQ(E::degreesLabel(45), u"45\u00B0"_qs);
    // The sign survives rounding to zero, as it does when printf formats a negative fraction.
    EXPECT_EQ(E::degreesLabel(-0.3), u"-0\u00B0"_qs);
    EXPECT_EQ(E::degreesLabel(E::degreesFromRadians(0.5)), u"29\u00B0"_qs);
    EXPECT_EQ(E::degreesLabel(std::nan("")), u"nan\u00B0"_qs);
    EXPECT_EQ(E::roundedLabel(2.5), u"2"_qs); // to even, as printf
    EXPECT_EQ(E::roundedLabel(-5), u"-5"_qs);
    EXPECT_EQ(E::roundedPointsLabel(1.5), u"2 pt"_qs);
}

INSTANTIATE_TEST_SUITE_P(
    Locales, VraxLayerEditLabels, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

TEST(VraxLayerEditDraftsTest, RotationShownInDegreesSentInRadians)
{
    EXPECT_DOUBLE_EQ(E::degreesFromRadians(0.5), 28.64788975654116);
    EXPECT_DOUBLE_EQ(E::degreesFromRadians(E::kPi / 2), 90);
    // one step up from 0.5 rad
    EXPECT_DOUBLE_EQ(E::radiansFromDegrees(E::degreesFromRadians(0.5) + 1), 0.5174532925199433);
}

TEST(VraxLayerEditDraftsTest, SteppingKeepsFractionsAndTheRange)
{
    // The expected next value counts only where a step is possible; for the other rows it just
    // repeats the current value.
    struct Case {
        double value;
        int direction;
        double min;
        double max;
        double next;
        bool can;
    };
    // Steps of 1 keep the fraction, as 12.5 to 13.5 shows, and stop at the limit: 499.5 goes to
    // 500, not 500.5. From 600 a step down gives 599, still above the maximum, but from infinity
    // subtracting 1 changes nothing, so the result drops straight to 500.
    const Case cases[] = {
        {12.5, 1, 4, 500, 13.5, true},
        {12.9, -1, 4, 500, 11.9, true},
        {500, 1, 4, 500, 500, false},
        {499.5, 1, 4, 500, 500, true},
        {4, -1, 4, 500, 4, false},
        {0, -1, 0, 100, 0, false},
        {-200, -1, -200, 200, -200, false},
        {-5, 1, -200, 200, -4, true},
        {600, -1, 4, 500, 599, true}, // a stored size beyond the range steps back in
        {600, 1, 4, 500, 600, false},
        {kInf, -1, 4, 500, 500, true},
        {kInf, 1, 4, 500, kInf, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " by " + std::to_string(c.direction));
        EXPECT_EQ(E::canStep(c.value, c.direction, c.min, c.max), c.can);
        if (c.can) {
            EXPECT_DOUBLE_EQ(E::stepped(c.value, c.direction, 1, c.min, c.max), c.next);
        }
    }
    // NaN cannot be ordered against the limits, so it needs a defined result: the minimum, here 4.
    EXPECT_EQ(E::stepped(std::nan(""), 1, 1, 4, 500), 4);
}

TEST(VraxLayerEditDraftsTest, WritableTextDropsWhatXmlCannotCarry)
{
    struct Case {
        QString typed;
        QString kept;
    };
    // Of the control characters below U+0020, XML 1.0 allows tab, line feed and carriage return,
    // so the others are dropped. A character outside the basic plane is stored as two surrogates
    // and must survive as a pair, while half a pair is removed.
    const Case cases[] = {
        {u"Hi"_qs, u"Hi"_qs},
        {u"a\tb\nc\rd"_qs, u"a\tb\nc\rd"_qs},
        {QString::fromUtf16(u"a\u0001b\u001Fc\u000Bd"), u"abcd"_qs},
        {u"&<>\"'"_qs, u"&<>\"'"_qs}, // escaped by the writer, not dropped
        {QString::fromUtf16(u"x\U0001F600y"), QString::fromUtf16(u"x\U0001F600y")},
        {QString(QChar(0xD800)) + u"z"_qs, u"z"_qs}, // a lone surrogate
        {QString(QChar(0xFFFE)) + u"z"_qs, u"z"_qs},
        {QString(QChar(0)) + u"z"_qs, u"z"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(E::writableText(c.typed), c.kept);
}

TEST(VraxLayerEditDraftsTest, ChoicesOfferTheCurrentValueWhenItIsNotInTheTable)
{
    const auto keys = E::choices(E::canonicalKeys(), u"filename"_qs);
    // The current value is already in the table, so the list keeps its 13 entries and gains no
    // custom one.
    ASSERT_EQ(keys.size(), 13u);
    EXPECT_EQ(keys.front(), (E::Choice{u"filename"_qs, u"filename"_qs}));
    EXPECT_EQ(keys.back(), (E::Choice{u"editText"_qs, u"editText"_qs}));

    struct Case {
        const QStringList& table;
        QString current;
        std::optional<E::Choice> custom;
    };
    // The comparison respects letter case, so Date gets a custom entry although isDateKey accepts
    // it as a date key. This keeps the spelling of the stored value selectable. An empty value
    // also gets an entry.
    const Case cases[] = {
        {E::canonicalKeys(), u"groupCode"_qs, std::nullopt},
        {E::canonicalKeys(), u"Date"_qs, E::Choice{u"(custom: Date)"_qs, u"Date"_qs}},
        {E::canonicalKeys(), u"FileName"_qs, E::Choice{u"(custom: FileName)"_qs, u"FileName"_qs}},
        {E::canonicalKeys(), QString(), E::Choice{u"(custom: )"_qs, QString()}},
        {E::dateFormats(), u"custom"_qs, std::nullopt},
        {E::dateFormats(), u"yyyy"_qs, E::Choice{u"(custom: yyyy)"_qs, u"yyyy"_qs}},
    };
    for (const Case& c : cases) {
        const auto entries = E::choices(c.table, c.current);
        // A custom entry is added to the table's entries, not put in place of one, and it comes
        // last.
        EXPECT_EQ(entries.size(), std::size_t(c.table.size()) + (c.custom ? 1 : 0)) << c.current.toStdString();
        if (c.custom) {
            EXPECT_EQ(entries.back(), *c.custom);
        }
    }
    EXPECT_EQ(E::dateFormats(), (QStringList{u"shortDate"_qs, u"abrevDate"_qs, u"longDate"_qs, u"custom"_qs}));
}

TEST(VraxLayerEditDraftsTest, KeyKinds)
{
    struct Case {
        const char* key;
        bool filename;
        bool date;
    };
    // Letter case is ignored but the whole text has to match: neither a leading space nor a
    // trailing digit is tolerated.
    const Case cases[] = {
        {"filename", true, false},
        {"FILENAME", true, false},
        {"FileName", true, false},
        {"filename2", false, false},
        {" filename", false, false},
        {"date", false, true},
        {"Date", false, true},
        {"time", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(E::isFilenameKey(QString::fromLatin1(c.key)), c.filename) << c.key;
        EXPECT_EQ(E::isDateKey(QString::fromLatin1(c.key)), c.date) << c.key;
    }
}

TEST(VraxLayerEditDraftsTest, DecorationsStartFromTheLayerOrTheDefaults)
{
    // With no records on the layer the drafts start from the defaults. The record functions also
    // take the layer's current record, which serves as the fallback for a colour.
    const auto d = E::DecorationDrafts::seeded(std::nullopt, std::nullopt, std::nullopt);
    // untouched drafts give the default records back, switched off
    EXPECT_EQ(d.shadowRecord(std::nullopt), E::defaultShadow());
    EXPECT_EQ(d.borderRecord(std::nullopt), E::defaultBorder());
    EXPECT_EQ(d.backgroundRecord(std::nullopt), E::defaultBackground());
    EXPECT_EQ(E::defaultShadow(), (VraxShadowAttrs{false, 8, VraxColor::sRGB(0, 0, 0, 0.7), QSizeF(3, 3)}));
    EXPECT_EQ(E::defaultBackground(), (VraxBackgroundAttrs{false, VraxColor::sRGB(1, 1, 0, 0.8)}));

    const VraxShadowAttrs shadow{true, 2.5, VraxColor::sRGB(0.1, 0.2, 0.3, 0.4), QSizeF(-5, 12)};
    // A Display P3 colour would change its components and its space if it were passed through
    // sRGB, so equality below shows that the draft keeps the original colour.
    const VraxBorderAttrs border{
        true, true, VraxColor::withComponents(VraxColor::Space::displayP3, std::array{0.5, 0.25, 0.125, 1.0}), 1.5};
    const VraxBackgroundAttrs background{false, VraxColor::sRGB(0, 1, 0, 1)};
    const auto s = E::DecorationDrafts::seeded(shadow, border, background);
    // an untouched colour comes back as it came in, whatever its space
    EXPECT_EQ(s.shadowRecord(shadow), shadow);
    EXPECT_EQ(s.borderRecord(border), border);
    EXPECT_EQ(s.backgroundRecord(background), background);
}

TEST(VraxLayerEditDraftsTest, AColourWithoutAFormFallsBack)
{
    auto d = E::DecorationDrafts::seeded(std::nullopt, std::nullopt, std::nullopt);
    // An invalid QColor has no colour to convert, so fromPicked returns an empty value and the
    // record functions have to find a substitute.
    d.shadowColor = E::fromPicked(QColor());
    d.borderColor = E::fromPicked(QColor());
    d.backgroundColor = E::fromPicked(QColor());
    ASSERT_FALSE(d.shadowColor);
    // without a record of the layer: opaque black, black, white
    EXPECT_EQ(d.shadowRecord(std::nullopt).color, VraxColor::opaqueBlack());
    EXPECT_EQ(d.borderRecord(std::nullopt).color, VraxColor::opaqueBlack());
    // The background falls back to white, unlike the other two, and none of them uses the colour
    // of its default record.
    EXPECT_EQ(d.backgroundRecord(std::nullopt).color, VraxColor::opaqueWhite());
    // with one: the layer's colour
    const VraxColor red = VraxColor::sRGB(1, 0, 0, 0.5);
    // Only the colour comes from the layer's record in these checks. Its alpha of 0.5 has to come
    // along with it.
    EXPECT_EQ(d.shadowRecord(VraxShadowAttrs{false, 1, red, {}}).color, red);
    EXPECT_EQ(d.borderRecord(VraxBorderAttrs{false, false, red, 1}).color, red);
    EXPECT_EQ(d.backgroundRecord(VraxBackgroundAttrs{false, red}).color, red);

    // The 0 to 255 channels become fractions, so 255 maps to 1, and a colour given without alpha
    // is opaque.
    EXPECT_EQ(E::fromPicked(QColor(255, 0, 255)), VraxColor::sRGB(1, 0, 1, 1));
}

} // namespace
