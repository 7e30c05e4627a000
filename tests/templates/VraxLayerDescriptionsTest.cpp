/*
 * Checks the texts and looks by which layers are described in a list. Symbol, tint and type label
 * depend on the layer's kind alone, whereas the two summaries are built from its content. The
 * short summary always has something to show, using a bracketed placeholder where content is
 * lacking, while the detail summary may be empty. The frame is passed on exactly as stored.
 */
#include "templates/VraxLayerDescriptions.h"
#include "support/TemplateTestSupport.h"
#include "templates/VraxLayerSamples.h"

#include <gtest/gtest.h>

namespace {

namespace D = VraxLayerDescriptions;
using namespace vraxsamples;

TEST(VraxLayerDescriptionsTest, EachKindHasItsLook)
{
    struct Case {
        VraxLayer layer;
        const char* symbol;
        // Written as alpha, red, green, blue: 0xFF007AFF is opaque with red 0, green 122 and blue
        // 255.
        QRgb tint;
        const char* type;
    };
    // Empty fields do not change the look.
    const Case cases[] = {
        {graphic(0), "photo.fill", 0xFF007AFF, "Graphic"},
        {image(0), "rectangle.dashed", 0xFFFF9500, "Image slot"},
        {textbox(0), "textformat", 0xFF34C759, "Textbox"},
        {node(0), "square.stack.3d.up", 0xFFAF52DE, "Node"},
        {stamp(0), "calendar.badge.clock", 0xFFFF2D55, "Stamp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        EXPECT_EQ(D::symbol(c.layer), QLatin1String(c.symbol));
        EXPECT_EQ(D::tint(c.layer).rgba(), c.tint);
        EXPECT_EQ(D::typeLabel(c.layer), QLatin1String(c.type));
    }
}

TEST(VraxLayerDescriptionsTest, Summaries)
{
    struct Case {
        VraxLayer layer;
        QString shortSummary;
        QString detailSummary;
    };
    // For paths the short form is the last component, and trailing slashes do not count:
    // "/srv/vrax/Frames/" gives Frames, and a path of slashes gives "/". A key of two spaces is
    // not empty, so it is shown as it is. A stamp with a format but no key has a placeholder as
    // its short form, yet its detail still shows the separator and the format.
    const Case cases[] = {
        {graphic(0, u"Graphics/Frames/gold frame.png"_qs), u"gold frame.png"_qs, u"Graphics/Frames/gold frame.png"_qs},
        {graphic(0), u"(no filepath)"_qs, {}},
        {graphic(0, u"/srv/vrax/Frames/"_qs), u"Frames"_qs, u"/srv/vrax/Frames/"_qs},
        {graphic(0, u"gold.png"_qs), u"gold.png"_qs, u"gold.png"_qs},
        {graphic(0, u"///"_qs), u"/"_qs, u"///"_qs},
        {node(0), u"(no filepath)"_qs, {}},
        {node(0, u"Nested/inner.xml"_qs), u"inner.xml"_qs, u"Nested/inner.xml"_qs},
        {image(0, u"image1"_qs), u"key: image1"_qs, {}},
        {image(0, {}, u"ImageFile"_qs), u"(no key)"_qs, u"ImageFile"_qs},
        {image(0, u"  "_qs, u"a.jpg"_qs), u"key:   "_qs, u"a.jpg"_qs},
        {textbox(0), u"(empty)"_qs, {}},
        {textbox(0, u"Line one\nLine two"_qs), u"Line one\nLine two"_qs, u"Line one\nLine two"_qs},
        {stamp(0, u"filename"_qs), u"filename"_qs, u"filename"_qs},
        {stamp(0, u"date"_qs, u"shortDate"_qs), u"date:shortDate"_qs, u"date \u00B7 shortDate"_qs},
        {stamp(0, {}, u"longDate"_qs), u"(stamp)"_qs, u" \u00B7 longDate"_qs},
        {stamp(0), u"(stamp)"_qs, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.detailSummary.toStdString() + " / " + c.shortSummary.toStdString());
        EXPECT_EQ(D::shortSummary(c.layer), c.shortSummary);
        // The cases with {} hold a null string, which QString treats as equal to an empty one.
        EXPECT_EQ(D::detailSummary(c.layer), c.detailSummary);
    }
}

TEST(VraxLayerDescriptionsTest, FrameIsStoredUnchanged)
{
    // The negative width is kept. Normalising would turn this frame into (60, 50, 40, 20), which
    // is no longer what the layer stores.
    const VraxLayer layer = graphic(0, {}, QRectF(100, 50, -40, 20));
    EXPECT_EQ(D::frame(layer), QRectF(100, 50, -40, 20));
}

} // namespace
