/*
 * Checks the kinds of layer that can be added: their order, raw texts, menu texts and symbols, and
 * the frame a new layer gets on a given paper size. Raw texts are tested in both directions, and
 * texts that only resemble one must give no kind.
 */
#include "templates/VraxAddLayerKind.h"

#include <gtest/gtest.h>

namespace {

TEST(VraxAddLayerKindTest, CasesInMenuOrderWithTheirTexts)
{
    struct Case {
        AddLayerKind kind;
        const char* raw;
        const char* title;
        const char* symbol;
        const char* label;
    };
    const Case cases[] = {
        {AddLayerKind::graphic, "graphic", "Graphic", "photo.fill", "graphic"},
        {AddLayerKind::imageSlot, "imageSlot", "Image Slot", "rectangle.dashed", "image slot"},
        {AddLayerKind::text, "text", "Text", "textformat", "text"},
        {AddLayerKind::stamp, "stamp", "Stamp", "calendar.badge.clock", "stamp"},
    };
    const auto all = allCases<AddLayerKind>();
    // Must stop the test on a mismatch, because the loop indexes the table with the list's own
    // positions.
    ASSERT_EQ(all.size(), std::size(cases));
    for (std::size_t i = 0; i < all.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(all[i], c.kind);
        EXPECT_EQ(toRaw(c.kind), QLatin1String(c.raw));
        EXPECT_EQ(fromRaw<AddLayerKind>(QString::fromLatin1(c.raw)), c.kind);
        EXPECT_EQ(menuTitle(c.kind), QLatin1String(c.title));
        EXPECT_EQ(menuSymbol(c.kind), QLatin1String(c.symbol));
        EXPECT_EQ(label(c.kind), QLatin1String(c.label));
    }
}

TEST(VraxAddLayerKindTest, OtherRawTextsGiveNoKind)
{
    // Matching is exact: a different case, a shortened name or a stray space is enough to give no
    // kind.
    for (const char* raw : {"Graphic", "imageslot", "image", "", " text", "stamp "})
        EXPECT_FALSE(fromRaw<AddLayerKind>(QString::fromLatin1(raw))) << raw;
}

TEST(VraxAddLayerKindTest, DefaultFramesAreCentredOnThePaper)
{
    struct Case {
        AddLayerKind kind;
        QSizeF paper;
        QRectF frame;
    };
    // Graphic and image slot are squares of 0.4 × the shorter side: 1200 gives 480, at x (1800 −
    // 480) / 2 = 660. Text and stamp are strips 0.6 × the width and 0.08 × the height: 1800 × 1200
    // gives 1080 × 96 at (360, 552).
    const Case cases[] = {
        {AddLayerKind::graphic, {1800, 1200}, {660, 360, 480, 480}},
        {AddLayerKind::imageSlot, {1800, 1200}, {660, 360, 480, 480}},
        {AddLayerKind::text, {1800, 1200}, {360, 552, 1080, 96}},
        {AddLayerKind::stamp, {1800, 1200}, {360, 552, 1080, 96}},
        {AddLayerKind::graphic, {1200, 1800}, {360, 660, 480, 480}},
        // 0.08 × 1800 is 144: the strip's height stops at 120
        {AddLayerKind::stamp, {1200, 1800}, {240, 840, 720, 120}},
        {AddLayerKind::text, {3000, 2000}, {600, 940, 1800, 120}},
        // fractions are kept
        {AddLayerKind::imageSlot, {1001, 1000}, {300.5, 300, 400, 400}},
        {AddLayerKind::text, {1001, 1000}, {200.2, 460, 600.6, 80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(toRaw(c.kind).toStdString() + " on " + std::to_string(c.paper.width()));
        const QRectF f = defaultFrame(c.kind, c.paper);
        EXPECT_DOUBLE_EQ(f.x(), c.frame.x());
        EXPECT_DOUBLE_EQ(f.y(), c.frame.y());
        EXPECT_DOUBLE_EQ(f.width(), c.frame.width());
        EXPECT_DOUBLE_EQ(f.height(), c.frame.height());
    }
}

} // namespace
