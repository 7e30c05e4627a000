/*
 * Renders small templates and judges the pictures by sampling single pixels, counting matching
 * pixels in a region or comparing whole images. Layout XML is built as bytes with frame and
 * textbox, parsed through templateOf and drawn through rendered; the canvas size cases call render
 * directly to see its error. Picture and nested template files have to be written below the
 * fixture's tree before the layout that names them is drawn. Photos arrive as a map from key to
 * image, and a slot whose key has no entry shows a tint instead.
 */
#include "templates/VraxTemplateRenderer.h"

#include "VraxRenderTestSupport.h"
#include "VraxTreeFixture.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <numbers>

namespace {

using namespace templatetest;
using VraxTemplateRenderer::render;

// Each channel is tint * 0.18 + 255 * 0.82. With the outline red (217, 26, 26) that makes 39 + 209
// = 248 for red and 5 + 209 = 214 for green and blue.
const QColor kMissingTint(248, 214, 214); // red at 0.18 over white
const QColor kSlotTint(214, 228, 253); // blue at 0.18 over white

QByteArray frame(int x, int y, int w, int h)
{
    // The doubled braces are literal text and only %1 to %4 are replaced, so frame(10, 10, 180,
    // 120) gives {{10, 10}, {180, 120}}: origin first, then size.
    return QStringLiteral("{{%1, %2}, {%3, %4}}").arg(x).arg(y).arg(w).arg(h).toUtf8();
}

// Text goes into the XML as it is, so a caller has to escape markup characters and write line
// breaks as character references. Extra follows the default font and colour; the size 90 cases
// pass a second font element there and count on it winning over size 24.
QByteArray textbox(const QByteArray& rect, const QByteArray& text, const QByteArray& extra = {}, int z = 0)
{
    return "<layer type=\"textbox\" frame=\"" + rect + "\" zindex=\"" + QByteArray::number(z) + "\"><string>" + text
        + "</string><font size=\"24\">Helvetica</font><color>#000000FF</color>" + extra + "</layer>\n";
}

QImage halves(int w, int h, const QColor& top, const QColor& bottom)
{
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(top);
    QPainter p(&image);
    // The bottom colour starts at row h / 2 and takes the odd row if there is one. halves(100,
    // 200, ...) has the top colour in rows 0 to 99 and the bottom colour in rows 100 to 199, which
    // shows afterwards which way a photo was turned.
    p.fillRect(0, h / 2, w, h - h / 2, bottom);
    return image;
}

class VraxTemplateRendererTest : public ::testing::Test {
protected:
    VraxTree tree;
};

TEST_F(VraxTemplateRendererTest, CanvasSizeIsTruncated)
{
    // The fraction is cut off and not rounded: a width of 100.7 gives 100 pixels, where rounding
    // would give 101.
    const QImage image = rendered(templateOf(layout("100.7, 50.2", "")));
    EXPECT_EQ(image.size(), QSize(100, 50));
    EXPECT_EQ(count(image, image.rect(), isWhite), 100 * 50); // no layers: all white
}

// Huge sizes draw nothing and say why, instead of allocating gigabytes.
TEST_F(VraxTemplateRendererTest, SizesOutsideTheCanvasBoundGiveAReason)
{
    struct Case {
        QSizeF size;
        VraxRenderError::Kind kind;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A width of 0.9 is positive but truncates to 0 pixels, so it counts as empty, as NaN does.
    // 30001 x 10 is small in bytes, so one long side alone is enough for a refusal. 20000 x 20000
    // at 4 bytes a pixel is 1.6e9 bytes, while the 11000 x 11000 accepted below is 4.84e8.
    const Case cases[] = {
        {{0.9, 500}, VraxRenderError::Kind::emptyCanvas}, {{500, 0}, VraxRenderError::Kind::emptyCanvas},
        {{-10, 10}, VraxRenderError::Kind::emptyCanvas}, {{nan, 10}, VraxRenderError::Kind::emptyCanvas},
        {{1e12, 1e12}, VraxRenderError::Kind::canvasTooLarge}, {{30001, 10}, VraxRenderError::Kind::canvasTooLarge},
        {{40000, 0}, VraxRenderError::Kind::canvasTooLarge}, // too large wins over empty
        {{std::numeric_limits<double>::infinity(), 10}, VraxRenderError::Kind::canvasTooLarge},
        {{20000, 20000}, VraxRenderError::Kind::canvasTooLarge}, // 1.6 GB
    };
    for (const auto& c : cases) {
        const auto result = render(VraxTemplate{c.size, {}});
        // The assertion has to come first, because error() may only be read from a result that
        // holds no image.
        ASSERT_FALSE(result) << c.size.width() << "x" << c.size.height();
        EXPECT_EQ(result.error().kind, c.kind);
    }
    EXPECT_EQ(render(VraxTemplate{{1e12, 1e12}, {}}).error().message(),
        QStringLiteral("template size 1e+12 x 1e+12 is too large for a canvas"));
    EXPECT_TRUE(render(VraxTemplate{{11000, 11000}, {}})); // 484 MB is still allowed
}

TEST_F(VraxTemplateRendererTest, PlaceholdersOfMissingPicturesAndEmptySlots)
{
    // The graphic names a file that does not exist, and the image slot gets no photo since no map
    // is passed. Two tints keep these causes apart. The frames end at y 130, so (200, 200) further
    // down has to stay white.
    const QImage image = rendered(templateOf(layout("400, 300",
        "<layer type=\"graphic\" frame=\"" + frame(10, 10, 180, 120)
            + "\"><filepath>/nowhere/bg.png</filepath></layer>\n"
              "<layer type=\"image\" frame=\""
            + frame(210, 10, 180, 120) + "\"><key>image1</key></layer>\n")));
    // Inner bottom-right corners: clear of the label and the outline.
    EXPECT_TRUE(near(image.pixel(180, 120), kMissingTint)) << QColor(image.pixel(180, 120)).name().toStdString();
    EXPECT_TRUE(near(image.pixel(380, 120), kSlotTint)) << QColor(image.pixel(380, 120)).name().toStdString();
    // The outline is the tint itself; the labels are drawn in it.
    EXPECT_TRUE(near(image.pixel(10, 70), QColor(217, 26, 26), 30));
    // Label glyphs have soft edges, so strongly coloured pixels are counted in a strip near the
    // top of the frame instead of testing one point. The fill cannot be mistaken for a label: its
    // green is 214, far above the limit of 90.
    EXPECT_GT(count(image, QRect(22, 22, 160, 30), [](QColor c) { return c.red() > 150 && c.green() < 90; }), 50);
    EXPECT_GT(count(image, QRect(222, 22, 160, 30), [](QColor c) { return c.blue() > 150 && c.red() < 90; }), 50);
    EXPECT_TRUE(isWhite(QColor(image.pixel(200, 200))));
}

// A portrait photo in a landscape slot turns a quarter turn counter-clockwise.
TEST_F(VraxTemplateRendererTest, PhotoOfTheOtherOrientationIsTurned)
{
    const auto t = templateOf(
        layout("400, 200", "<layer type=\"image\" frame=\"" + frame(0, 0, 400, 200) + "\"><key>image1</key></layer>"));
    // A counter-clockwise turn brings the top edge to the left, so red fills x 0 to 199 and blue x
    // 200 to 399. A clockwise turn would swap them. Without a turn the photo would cover only x
    // 150 to 249 and leave (50, 100) white.
    const QImage image = rendered(t, {{QStringLiteral("image1"), halves(100, 200, Qt::red, Qt::blue)}});
    // Turned, the photo is 200 x 100 fitted to 400 x 200: the whole slot, top half to the left.
    EXPECT_TRUE(near(image.pixel(50, 100), Qt::red));
    EXPECT_TRUE(near(image.pixel(350, 100), Qt::blue));
    // Points close to the top and bottom edges show that each colour runs the full height of the
    // slot.
    EXPECT_TRUE(near(image.pixel(150, 5), Qt::red));
    EXPECT_TRUE(near(image.pixel(250, 195), Qt::blue));

    // Same orientation: fitted upright and centred, the rest of the slot untouched.
    const QImage upright = rendered(t, {{QStringLiteral("image1"), halves(200, 50, Qt::red, Qt::blue)}});
    // 200 x 50 grows by 2 to 400 x 100 and is centred at y 50 to 149: red down to row 99, blue
    // from row 100. Rows 40 and 160 lie in the bands left white.
    EXPECT_TRUE(isWhite(QColor(upright.pixel(200, 40))));
    EXPECT_TRUE(near(upright.pixel(200, 70), Qt::red));
    EXPECT_TRUE(near(upright.pixel(200, 130), Qt::blue));
    EXPECT_TRUE(isWhite(QColor(upright.pixel(200, 160))));

    // A square photo counts as landscape: in a portrait slot it is turned.
    const auto portrait = templateOf(
        layout("100, 200", "<layer type=\"image\" frame=\"" + frame(0, 0, 100, 200) + "\"><key>image1</key></layer>"));
    // The square keeps its size and sits at y 50 to 149. Turned, its red top half becomes the left
    // half, x 0 to 49; left upright, both points in row 100 would have the same colour.
    const QImage square = rendered(portrait, {{QStringLiteral("image1"), halves(100, 100, Qt::red, Qt::blue)}});
    EXPECT_TRUE(near(square.pixel(25, 100), Qt::red));
    EXPECT_TRUE(near(square.pixel(75, 100), Qt::blue));
}

// Layers are painted by rising zindex, and equal values keep their order in the file, so the
// ordering has to be stable. Both pictures fill the whole canvas, which means the centre pixel
// shows whichever was painted last.
TEST_F(VraxTemplateRendererTest, EqualZIndexKeepsFileOrderAndNegativeComesFirst)
{
    const QString green = VraxTree::writePng(tree.root() + QStringLiteral("/g.png"), {10, 10}, Qt::green);
    const QString red = VraxTree::writePng(tree.root() + QStringLiteral("/r.png"), {10, 10}, Qt::red);
    const auto graphic = [](const QString& path, int z) {
        return "<layer type=\"graphic\" frame=\"" + frame(0, 0, 50, 50) + "\" zindex=\"" + QByteArray::number(z)
            + "\"><filepath>" + path.toUtf8() + "</filepath></layer>\n";
    };
    EXPECT_TRUE(
        near(rendered(templateOf(layout("50, 50", graphic(green, 0) + graphic(red, 0)))).pixel(25, 25), Qt::red));
    EXPECT_TRUE(
        near(rendered(templateOf(layout("50, 50", graphic(red, 0) + graphic(green, 0)))).pixel(25, 25), Qt::green));
    // Red stands last in the file, yet -1 puts it below the layer with 0, so green covers it.
    EXPECT_TRUE(
        near(rendered(templateOf(layout("50, 50", graphic(green, 0) + graphic(red, -1)))).pixel(25, 25), Qt::green));
}

TEST_F(VraxTemplateRendererTest, GravityPlacesPictures)
{
    // The picture is twice as wide as it is high while the frame is square, so stretching,
    // covering and fitting give three different results.
    const QString wide = VraxTree::writePng(tree.root() + QStringLiteral("/wide.png"), {100, 50}, Qt::green);
    const auto placed = [&](const char* gravity) {
        return rendered(templateOf(layout("300, 300",
            "<layer type=\"graphic\" frame=\"" + frame(100, 100, 50, 50) + "\"><filepath>" + wide.toUtf8()
                + "</filepath><gravity>" + gravity + "</gravity></layer>")));
    };
    // Stretching ignores the picture's proportions: 100 x 50 becomes 50 x 50, and two opposite
    // corners of the frame are both green.
    const QImage fill = placed("fill");
    EXPECT_TRUE(near(fill.pixel(101, 101), Qt::green));
    EXPECT_TRUE(near(fill.pixel(148, 148), Qt::green));
    EXPECT_TRUE(isWhite(QColor(fill.pixel(98, 125))));
    // Aspect fill covers the frame and spills over equally left and right.
    const QImage cover = placed("resizeAspectFill");
    // Covering a 50 x 50 frame needs scale 1 here, so the picture keeps its 100 x 50 and spans x
    // 75 to 174. Columns 80 and 170 are green only because the drawing is not clipped to the
    // frame.
    EXPECT_TRUE(near(cover.pixel(80, 125), Qt::green));
    EXPECT_TRUE(near(cover.pixel(170, 125), Qt::green));
    EXPECT_TRUE(isWhite(QColor(cover.pixel(125, 98))));
    // Aspect fit leaves bands above and below.
    const QImage fit = placed("resizeAspect");
    // Fitting scales by 0.5 to 50 x 25, centred between about y 112 and 138, so row 105 is inside
    // the frame but still white.
    EXPECT_TRUE(isWhite(QColor(fit.pixel(125, 105))));
    EXPECT_TRUE(near(fit.pixel(125, 125), Qt::green));
}

TEST_F(VraxTemplateRendererTest, TextOpacityTouchesOnlyTheText)
{
    const QByteArray decorations = "<background color=\"#FFFF00FF\">yes</background>"
                                   "<border color=\"#0000FFFF\" width=\"4\">yes</border>";
    const auto withOpacity = [&](const char* opacity) {
        return rendered(templateOf(layout("300, 100",
            textbox(
                frame(20, 20, 260, 60), "MMMMMMMMMM", decorations + "<textOpacity>" + opacity + "</textOpacity>"))));
    };
    // Lies 6 units inside the frame, past the 4-unit border, so the counts see background and text
    // only.
    const QRect inside(26, 26, 248, 48);
    const QImage invisible = withOpacity("0");
    EXPECT_EQ(count(invisible, inside, isDark), 0);
    EXPECT_TRUE(near(invisible.pixel(150, 70), QColor(255, 255, 0)));
    EXPECT_TRUE(near(invisible.pixel(20, 50), QColor(0, 0, 255), 10));

    const QImage opaque = withOpacity("1.5"); // above 1 leaves the colour as it is
    EXPECT_GT(count(opaque, inside, isDark), 200);
    const QImage half = withOpacity("0.5");
    // Half-transparent black over yellow (255, 255, 0) gives about (128, 128, 0). That is too
    // light for isDark but falls in the red range of 110 to 145 with no blue.
    EXPECT_EQ(count(half, inside, isDark), 0);
    EXPECT_GT(count(half, inside, [](QColor c) { return c.red() > 110 && c.red() < 145 && c.blue() < 10; }), 100);
}

TEST_F(VraxTemplateRendererTest, TextStartsAtTheTopAndDropsLinesThatDoNotFit)
{
    // Helvetica at 24 points spaces lines 24 units apart: a 60-unit box holds two of three.
    const QImage two = rendered(templateOf(layout("300, 120", textbox(frame(0, 0, 300, 60), "one&#10;two&#10;three"))));
    // The first two lines take y 0 to 23 and 24 to 47. The third would need 48 to 71 and pass the
    // bottom of the box at 60. The canvas goes on to 120, so a line drawn past the box would be
    // counted.
    EXPECT_GT(count(two, QRect(0, 0, 300, 24), isDark), 30);
    EXPECT_GT(count(two, QRect(0, 24, 300, 24), isDark), 30);
    EXPECT_EQ(count(two, QRect(0, 48, 300, 72), isDark), 0);
    // A line taller than its box is not drawn at all.
    const QImage none = rendered(
        templateOf(layout("300, 60", textbox(frame(0, 0, 300, 60), "MMMM", "<font size=\"90\">Helvetica</font>"))));
    EXPECT_EQ(count(none, none.rect(), isDark), 0);
    // Long text wraps at the frame's width instead of running past it.
    const QImage wrapped
        = rendered(templateOf(layout("300, 200", textbox(frame(0, 0, 100, 200), "wrapping words onto further lines"))));
    EXPECT_EQ(count(wrapped, QRect(102, 0, 198, 200), isDark), 0);
    // Lines are 24 units apart, so ink between y 60 and 89 means that the text has wrapped onto a
    // third line at least.
    EXPECT_GT(count(wrapped, QRect(0, 60, 100, 30), isDark), 10);
}

TEST_F(VraxTemplateRendererTest, AlignmentIgnoresCaseAndDefaultsToLeft)
{
    const auto aligned = [](const char* alignment) {
        return rendered(templateOf(layout("300, 40",
            textbox(frame(0, 0, 300, 40), "Middle", QByteArray("<textAlignment>") + alignment + "</textAlignment>"))));
    };
    const QImage centre = aligned("center");
    // Whole pictures are compared, so a shift of a single pixel would show.
    EXPECT_EQ(aligned("CeNtEr"), centre);
    EXPECT_EQ(count(centre, QRect(0, 0, 90, 40), isDark), 0);
    EXPECT_EQ(count(centre, QRect(210, 0, 90, 40), isDark), 0);
    const QImage left = aligned("left");
    // A value that is not known and an empty element both fall back to left instead of raising an
    // error.
    EXPECT_EQ(aligned("justified"), left);
    EXPECT_EQ(aligned(""), left);
    EXPECT_EQ(count(left, QRect(150, 0, 150, 40), isDark), 0);
    EXPECT_EQ(count(aligned("Right"), QRect(0, 0, 150, 40), isDark), 0);
}

TEST_F(VraxTemplateRendererTest, StampsWithoutContextShowTheirKeyInBrackets)
{
    // The expected texts have a blank between the colon and the value, so the trailing blank of
    // the prefix has to survive parsing.
    const auto stamp = [](const QByteArray& format) {
        return "<layer type=\"stamp\" frame=\"" + frame(0, 0, 400, 40) + "\"><key>filename</key><string>" + format
            + "</string><prefixString xml:space=\"preserve\">File: </prefixString>"
              "<font size=\"24\">Helvetica</font><color>#000000FF</color></layer>";
    };
    const auto asText = [](const QByteArray& text) { return textbox(frame(0, 0, 400, 40), text); };
    // A text box with the same frame, font and colour serves as the reference. An empty format
    // leaves out the colon part and gives [filename]; the format short gives [filename:short].
    EXPECT_EQ(rendered(templateOf(layout("400, 40", stamp("")))),
        rendered(templateOf(layout("400, 40", asText("File: [filename]")))));
    EXPECT_EQ(rendered(templateOf(layout("400, 40", stamp("short")))),
        rendered(templateOf(layout("400, 40", asText("File: [filename:short]")))));
    // With a context the resolved value is printed.
    VraxStampContext context;
    context.filename = QStringLiteral("IMG_7.jpg");
    EXPECT_EQ(rendered(templateOf(layout("400, 40", stamp(""))), {}, context),
        rendered(templateOf(layout("400, 40", asText("File: IMG_7.jpg")))));
}

TEST_F(VraxTemplateRendererTest, RotationTurnsBackgroundAndTextAboutTheCentre)
{
    // The angle is a quarter turn in radians. The frame's centre is (200, 200), so the turned box
    // covers x 175 to 225 and y 100 to 300. Columns 120 and 280 were inside the unturned frame and
    // have to be white now.
    const QByteArray box = textbox(frame(100, 175, 200, 50), "",
        "<background color=\"#00FF00FF\">yes</background>"
        "<rotation>1.5707963267948966</rotation>");
    const QImage image = rendered(templateOf(layout("400, 400", box)));
    // Turned a quarter: 50 wide and 200 high about (200, 200).
    EXPECT_TRUE(near(image.pixel(200, 110), Qt::green));
    EXPECT_TRUE(near(image.pixel(200, 290), Qt::green));
    EXPECT_TRUE(isWhite(QColor(image.pixel(120, 200))));
    EXPECT_TRUE(isWhite(QColor(image.pixel(280, 200))));
}

// The shadow falls by its offset on the finished picture, however the text is turned.
TEST_F(VraxTemplateRendererTest, ShadowKeepsItsCanvasOffsetUnderRotation)
{
    // A half-covered red shadow pixel over white is about (255, 128, 128) and passes; black text
    // fails on its low red.
    const auto isShadow = [](QColor c) { return c.red() > 200 && c.green() < 160 && c.blue() < 160; };
    for (const char* rotation : {"0", "1.5707963267948966", "3.141592653589793"}) {
        const QImage image = rendered(templateOf(layout("400, 400",
            textbox(frame(100, 100, 200, 100), "MMMM",
                QByteArray("<rotation>") + rotation
                    + "</rotation><shadow blur=\"2\" color=\"#FF0000FF\" offset=\"{0, 120}\">yes</shadow>"))));
        // The mean row of the text pixels is compared with that of the shadow pixels, so glyph
        // shapes and blur hardly matter. If the offset turned along with the text, the distance
        // would be near 0 for the quarter turn and -120 for the half turn.
        double textY = 0, shadowY = 0;
        int texts = 0, shadows = 0;
        for (int y = 0; y < 400; ++y) {
            for (int x = 0; x < 400; ++x) {
                const QColor c = QColor::fromRgba(image.pixel(x, y));
                if (isDark(c)) {
                    textY += y;
                    ++texts;
                } else if (isShadow(c)) {
                    shadowY += y;
                    ++shadows;
                }
            }
        }
        // Both counts are divisors below, so the test stops here if too few pixels were found.
        ASSERT_GT(texts, 50) << rotation;
        ASSERT_GT(shadows, 50) << rotation;
        EXPECT_NEAR(shadowY / shadows - textY / texts, 120, 6) << rotation;
    }
}

TEST_F(VraxTemplateRendererTest, BorderClipKeepsTextInsideTheBorder)
{
    // Text of size 90 starts at the left edge and reaches into the 20-unit border strip. The
    // border is white like the canvas, so dark pixels in that strip can only be text.
    const auto bordered = [](const char* width) {
        return rendered(templateOf(layout("300, 100",
            textbox(frame(0, 0, 300, 100), "MMMMMMMMMMMM",
                QByteArray(
                    "<font size=\"90\">Helvetica</font><border clipsContent=\"yes\" color=\"#FFFFFFFF\" width=\"")
                    + width + "\">yes</border>"))));
    };
    const QImage unclipped = rendered(templateOf(
        layout("300, 100", textbox(frame(0, 0, 300, 100), "MMMMMMMMMMMM", "<font size=\"90\">Helvetica</font>"))));
    // Shows that the strip does hold text without the clip; otherwise the zero count that follows
    // would prove nothing.
    ASSERT_GT(count(unclipped, QRect(0, 0, 20, 100), isDark), 50);
    const QImage clipped = bordered("20");
    EXPECT_EQ(count(clipped, QRect(0, 0, 20, 100), isDark), 0);
    EXPECT_GT(count(clipped, QRect(20, 20, 40, 60), isDark), 50);
    // Width 0 draws no outline and clips to the frame itself.
    EXPECT_EQ(bordered("0"), unclipped);
}

class VraxNodeRenderTest : public VraxTemplateRendererTest {
protected:
    QString nodeFile(const QString& name, const QByteArray& layers)
    {
        return VraxTree::write(tree.root() + QStringLiteral("/Nodes/") + name, layout("100, 100", layers));
    }
    static QByteArray node(const QString& path, const QByteArray& key, const QByteArray& rect)
    {
        return "<layer type=\"node\" frame=\"" + rect + "\"><filepath>" + path.toUtf8() + "</filepath><key>" + key
            + "</key></layer>\n";
    }
};

TEST_F(VraxNodeRenderTest, NestedTemplateGetsTheNodesPhotoAsImage1)
{
    // The node's key picks a photo from the caller's map, and the nested template sees it as
    // image1. The outer slot has the same key and must still show red, so the replacement may not
    // leak out of the nested drawing.
    const QString nested = nodeFile(QStringLiteral("slot.xml"),
        "<layer type=\"image\" frame=\"" + frame(0, 0, 100, 100) + "\"><key>image1</key></layer>");
    const auto outer = templateOf(layout("200, 100",
        node(nested, "photoA", frame(0, 0, 100, 100)) + "<layer type=\"image\" frame=\"" + frame(100, 0, 100, 100)
            + "\"><key>image1</key></layer>"));
    QImage green(50, 50, QImage::Format_ARGB32);
    green.fill(Qt::green);
    QImage red(50, 50, QImage::Format_ARGB32);
    red.fill(Qt::red);

    const QImage keyed = rendered(outer, {{QStringLiteral("photoA"), green}, {QStringLiteral("image1"), red}});
    EXPECT_TRUE(near(keyed.pixel(50, 50), Qt::green));
    EXPECT_TRUE(near(keyed.pixel(150, 50), Qt::red));
    // Without the node's key the caller's image1 passes through.
    const QImage passed = rendered(outer, {{QStringLiteral("image1"), red}});
    EXPECT_TRUE(near(passed.pixel(50, 50), Qt::red));
}

TEST_F(VraxNodeRenderTest, NodesNestOneLevelAndMissingFilesShowPlaceholders)
{
    // The path is built before the file exists because the file's content has to name the file
    // itself. Drawing stops after one level, so this loop ends.
    const QString path = tree.root() + QStringLiteral("/Nodes/self.xml");
    nodeFile(QStringLiteral("self.xml"), node(path, "image1", frame(10, 10, 80, 80)));
    const QImage image = rendered(templateOf(layout("300, 100",
        node(path, "", frame(0, 0, 100, 100)) + node(QStringLiteral("/nowhere/gone.xml"), "", frame(100, 0, 100, 100))
            + node(QStringLiteral("/nowhere/gone.xml"), "", frame(200, 0, 100, 100)))));
    // The nested copy shows its own node as unsupported; both missing nodes show placeholders.
    EXPECT_TRUE(near(image.pixel(85, 85), kMissingTint, 4)) << QColor(image.pixel(85, 85)).name().toStdString();
    // (5, 50) is inside the outer node but left of the inner frame, which starts at 10. White
    // there shows that the nested canvas was drawn and not replaced by a placeholder as a whole.
    EXPECT_TRUE(isWhite(QColor(image.pixel(5, 50))));
    EXPECT_TRUE(near(image.pixel(190, 90), kMissingTint));
    EXPECT_TRUE(near(image.pixel(290, 90), kMissingTint));
}

TEST_F(VraxNodeRenderTest, ANodeFileThatIsNoTemplateShowsAPlaceholder)
{
    // The file is there but does not parse. That shows the same tint as an absent file, and the
    // surrounding template still renders.
    const QString broken = VraxTree::write(tree.root() + QStringLiteral("/Nodes/broken.xml"), "<layout><layer>");
    const QImage image = rendered(templateOf(layout("100, 100", node(broken, "", frame(0, 0, 100, 100)))));
    EXPECT_TRUE(near(image.pixel(90, 90), kMissingTint));
}

TEST_F(VraxTemplateRendererTest, ThumbnailsAreScaledDrawings)
{
    const auto t = templateOf(layout(
        "3600, 5400", "<layer type=\"image\" frame=\"" + frame(0, 0, 1800, 5400) + "\"><key>image1</key></layer>"));
    // 300 bounds the longer side: 5400 shrinks by 18 to 300 and 3600 to 200. The 1800-wide slot
    // becomes 100 wide, so x 50 is inside it and x 150 beside it.
    const auto thumb = VraxTemplateRenderer::renderThumbnail(t, 300);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(thumb->size(), QSize(200, 300));
    EXPECT_TRUE(near(thumb->pixel(50, 150), kSlotTint));
    EXPECT_TRUE(isWhite(QColor(thumb->pixel(150, 150))));
    // Never enlarged.
    EXPECT_EQ(VraxTemplateRenderer::renderThumbnail(templateOf(layout("100, 50", "")), 300)->size(), QSize(100, 50));
}

} // namespace
