// The compositing records' sidecar texts and keyed forms. The texts end up in
// files other programs read, so every table runs under a German locale too,
// where a locale-following formatter would write "0,250".
#include "compositing/ColorSettings.h"
#include "compositing/CompositeMetadata.h"
#include "compositing/CompositingOutcome.h"
#include "compositing/SubjectAdjustment.h"
#include "support/LocaleTest.h"
#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using CompositingTexts = testsupport::LocaleTest;

// Runs once for each test locale. isIdentity() and plistDict() are checked apart because they can
// disagree: subjectOnly alone is an identity yet writes an entry, and a brightness of 0.0001 is no
// identity though its text rounds to "0.000".
TEST_P(CompositingTexts, ColorSettingsListOnlyWhatDiffersFromNeutral)
{
    using Map = QMap<QString, QString>;
    // The "everything" row fills ColorSettings by position: brightness, contrast, saturation,
    // warmth, shadows, highlights, then the flags autoEnhance and subjectOnly. Reordering those
    // members would shift its values.
    const struct {
        const char* name;
        ColorSettings settings;
        bool identity;
        Map dict;
    } cases[] = {
        {"identity", ColorSettings::identity, true, {}},
        {"subject only", {.subjectOnly = true}, true, {{"subjectOnly", "true"}}},
        {"tiny brightness", {.brightness = 0.0001}, false, {{"brightness", "0.000"}}},
        {"contrast just off 1", {.contrast = 1.0004}, false, {{"contrast", "1.000"}}},
        {"saturation and warmth", {.saturation = 0.5, .warmth = -0.25}, false,
            {{"saturation", "0.500"}, {"warmth", "-0.250"}}},
        {"auto enhance", {.autoEnhance = true}, false, {{"autoEnhance", "true"}}},
        {"everything", {0.25, 1.2, 0, 1, -0.1, 0.5, true, true}, false,
            {{"brightness", "0.250"}, {"contrast", "1.200"}, {"saturation", "0.000"}, {"warmth", "1.000"},
                {"shadows", "-0.100"}, {"highlights", "0.500"}, {"autoEnhance", "true"}, {"subjectOnly", "true"}}},
        {"nan", {.shadows = std::nan("")}, false, {{"shadows", "nan"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.settings.isIdentity(), c.identity) << c.name;
        EXPECT_EQ(c.settings.plistDict(), c.dict) << c.name;
    }
    // Equality is stricter than isIdentity(): it sees subjectOnly, which isIdentity() ignores.
    EXPECT_NE((ColorSettings{.subjectOnly = true}), ColorSettings::identity);
}

TEST_P(CompositingTexts, MetadataFieldsForTheSidecar)
{
    // The picture is a null QImage because no field checked here is taken from it.
    const auto fields = [](SubjectAdjustment adjustment, ColorSettings colors) {
        return CompositeMetadata{QImage(), QStringLiteral("template_3"), QStringLiteral("Gala"), adjustment, colors}
            .plistFields();
    };
    const QVariantMap neutral = fields({}, {});
    EXPECT_EQ(neutral,
        (QVariantMap{{"template_subfolder", "template_3"}, {"template_title", "Gala"}, {"adjustment_scale", "1.0"},
            {"adjustment_offsetX", "0.0"}, {"adjustment_offsetY", "0.0"}}));
    // Numbers are texts in the sidecar, never property-list numbers.
    EXPECT_EQ(neutral.value("adjustment_scale").typeId(), QMetaType::QString);

    // An adjustment keeps the digits its value needs and turns to an exponent when very small, so
    // 1.0 / 3 has sixteen decimals; colours are cut to a fixed three.
    const QVariantMap placed = fields({0.85, 1.0 / 3, 0.000012}, {.saturation = 0.5, .warmth = -0.25});
    EXPECT_EQ(placed.value("adjustment_scale"), "0.85");
    EXPECT_EQ(placed.value("adjustment_offsetX"), "0.3333333333333333");
    EXPECT_EQ(placed.value("adjustment_offsetY"), "1.2e-05");
    EXPECT_EQ(placed.value("colorSettings"), (QVariantMap{{"saturation", "0.500"}, {"warmth", "-0.250"}}));

    // Subject-only alone is no colour pass, so it leaves no colorSettings entry.
    EXPECT_FALSE(fields({}, {.subjectOnly = true}).contains("colorSettings"));
    // Whether an entry is written depends on the value before rounding, so 0.0001 is listed
    // although its text reads like the neutral one.
    EXPECT_EQ(fields({}, {.brightness = 0.0001}).value("colorSettings"), (QVariantMap{{"brightness", "0.000"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Locales, CompositingTexts, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

TEST(CompositingKeyedForms, ReadBackWhatIsWrittenAndRequireEveryKey)
{
    // These numbers are exact in binary, so the read-back values can be compared with plain
    // equality.
    const SubjectAdjustment adjustment{1.25, -0.5, 0.125};
    const auto back = SubjectAdjustment::fromKeyed(adjustment.keyed());
    // An assertion rather than an expectation, since the lines below dereference the optional.
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(back->scale, 1.25);
    EXPECT_EQ(back->offsetY, 0.125);

    const ColorSettings colors{0.25, 1.2, 0, 1, -0.1, 0.5, true, false};
    // An empty optional compares unequal to a value, so a failed read fails the test here without
    // being dereferenced.
    EXPECT_EQ(ColorSettings::fromKeyed(colors.keyed()), colors);

    // Whole numbers count as numbers (other writers use <integer>); booleans and texts do not.
    EXPECT_EQ(SubjectAdjustment::fromKeyed({{"scale", qint64(2)}, {"offsetX", 0.0}, {"offsetY", 0}})->scale, 2.0);
    // Each map has one defect and is otherwise complete, so a rejection can be put down to that
    // defect alone.
    const struct {
        const char* name;
        QVariantMap map;
    } broken[] = {
        {"missing offsetY", {{"scale", 1.0}, {"offsetX", 0.0}}},
        {"text", {{"scale", "1"}, {"offsetX", 0.0}, {"offsetY", 0.0}}},
        {"boolean", {{"scale", true}, {"offsetX", 0.0}, {"offsetY", 0.0}}},
        {"null", {{"scale", QVariant()}, {"offsetX", 0.0}, {"offsetY", 0.0}}},
    };
    for (const auto& c : broken)
        EXPECT_FALSE(SubjectAdjustment::fromKeyed(c.map).has_value()) << c.name;

    // Starting from a complete map leaves the removed key as the sole reason for refusal: a
    // missing flag is not read as false.
    QVariantMap noSubjectOnly = colors.keyed();
    noSubjectOnly.remove("subjectOnly");
    EXPECT_FALSE(ColorSettings::fromKeyed(noSubjectOnly).has_value());
    // insert() replaces the value already stored, so the key is still present and just its type is
    // wrong. This is the reverse of the boolean given for scale above.
    QVariantMap numberForBoolean = colors.keyed();
    numberForBoolean.insert("autoEnhance", 1.0);
    EXPECT_FALSE(ColorSettings::fromKeyed(numberForBoolean).has_value());
}

TEST(CompositingOutcomeTest, TheOriginalPhotoIsNamedWhetherOrNotThereIsAComposite)
{
    // Without a composite there is a path but no sidecar fields: plistFields() gives an empty
    // optional, not an empty map.
    const auto failed = CompositingOutcome::original(QStringLiteral("/s/IMG_1.jpg"), QStringLiteral("no background"));
    EXPECT_EQ(failed.originalPhotoPath, "/s/IMG_1.jpg");
    EXPECT_FALSE(failed.plistFields().has_value());

    // The colours are left out and take their defaults; the fields come from the metadata handed
    // in here.
    const auto done = CompositingOutcome::composited(QStringLiteral("/s/IMG_1.jpg"),
        CompositeMetadata{QImage(4, 4, QImage::Format_RGB32), QStringLiteral("template_1"), QStringLiteral("A"), {}});
    EXPECT_EQ(done.originalPhotoPath, "/s/IMG_1.jpg");
    ASSERT_TRUE(done.plistFields().has_value());
    EXPECT_EQ(done.plistFields()->value("template_subfolder"), "template_1");
}

} // namespace
