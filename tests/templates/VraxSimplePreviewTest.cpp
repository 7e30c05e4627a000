/*
 * Checks the placeholder texts and font sizes used when a template is previewed without real data.
 * Stamp layers go through stampText, which picks a sample value by key or falls back to the key in
 * brackets, and the other helpers cover text boxes, nodes and point sizes. The functions are
 * static and share no state, so each row stands alone.
 */
#include "templates/VraxSimplePreview.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

VraxStampLayer stamp(const QString& key, const QString& format = {}, const QString& prefix = {},
    bool hideExtension = false, bool hideImageNumber = false)
{
    // The values fill the layer by position, so a field added or moved in VraxStampLayer must be
    // matched here.
    return VraxStampLayer{{}, 0, key, format, prefix, hideExtension, hideImageNumber, QStringLiteral("Helvetica"), 16,
        VraxColor::opaqueBlack(), QStringLiteral("left"), 1, 0, false, false, false, {}, {}, {}};
}

TEST(VraxSimplePreview, StampsShowTheirSampleValueOrTheirKeyInBrackets)
{
    const QDateTime now(QDate(2025, 3, 7), QTime(14, 5, 9));
    struct Case {
        VraxStampLayer layer;
        const char* shown;
    };
    // The sample name is Sample_001.jpg: hiding the extension drops .jpg and hiding the image
    // number drops _001. Its parts split at the underscore, so a is Sample, b is 001 and c has no
    // value and shows its key. Keys match in either case, but the brackets repeat the key as
    // written. A prefix stays in front of the fallback too.
    const Case cases[] = {
        {stamp(QStringLiteral("FileName"), {}, QStringLiteral("No. "), true, true), "No. Sample"},
        {stamp(QStringLiteral("filename")), "Sample_001.jpg"},
        {stamp(QStringLiteral("filename"), {}, {}, true, false), "Sample_001"},
        {stamp(QStringLiteral("filename"), {}, {}, false, true), "Sample.jpg"},
        {stamp(QStringLiteral("groupcode")), "GROUP1"},
        {stamp(QStringLiteral("packageTitle")), "SamplePackage"},
        {stamp(QStringLiteral("templateName")), "SampleTemplate"},
        {stamp(QStringLiteral("customfilenamepart_a")), "Sample"},
        {stamp(QStringLiteral("customfilenamepart_b")), "001"},
        {stamp(QStringLiteral("customFileNamePart_c")), "[customFileNamePart_c]"},
        {stamp(QStringLiteral("date"), QStringLiteral("yyyy")), "yyyy"},
        {stamp(QStringLiteral("editText")), "[editText]"},
        {stamp(QStringLiteral("editText"), QStringLiteral("custom")), "[editText:custom]"},
        {stamp(QStringLiteral("Mystery"), {}, QStringLiteral("P-")), "P-[Mystery]"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VraxSimplePreview::stampText(c.layer, now), QString::fromUtf8(c.shown)) << c.shown;
}

TEST(VraxSimplePreview, PointSizeIsAQuarterOfTheFontSizeAtLeastEight)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // 48 / 4 is 12, while 20 / 4 would be 5 and is raised to 8. NaN compares false with every
    // number, so a plain clamp could let it through; it has to give 8. Infinity ends at 4096.
    const std::pair<double, double> cases[] = {{20, 8}, {48, 12}, {100, 25}, {0, 8}, {-40, 8}, {nan, 8}, {inf, 4096}};
    for (const auto& [fontSize, points] : cases)
        EXPECT_EQ(VraxSimplePreview::pointSize(fontSize), points) << fontSize;
}

TEST(VraxSimplePreview, TextsOfTextBoxesAndNodes)
{
    VraxTextboxLayer box{
        {}, 0, {}, {}, 16, VraxColor::opaqueBlack(), {}, 1, 0, false, false, false, true, true, {}, {}, {}};
    EXPECT_EQ(VraxSimplePreview::textboxText(box), QStringLiteral("(empty text)"));
    box.string = QStringLiteral("Hello");
    EXPECT_EQ(VraxSimplePreview::textboxText(box), QStringLiteral("Hello"));

    // The label takes the last part of the path and skips a trailing slash, so Nodes/inner/ gives
    // inner and not an empty name. An empty path keeps the line break with nothing after it.
    EXPECT_EQ(VraxSimplePreview::nodeLabel(QStringLiteral("Nodes/frame.xml")), QStringLiteral("node\nframe.xml"));
    EXPECT_EQ(VraxSimplePreview::nodeLabel(QStringLiteral("Nodes/inner/")), QStringLiteral("node\ninner"));
    EXPECT_EQ(VraxSimplePreview::nodeLabel(QString()), QStringLiteral("node\n"));
}

} // namespace
