/*
 * Feeds canvas documents to the parser, from a fixture file and from short inline strings, and
 * checks the resulting record. Text inside an output element goes to a known field or, failing
 * that, to an ordered list of extras. Inside a destination the same element names belong to that
 * destination, so the nesting decides where a value ends up. The tests also settle which value
 * wins when a name, URL or copy count occurs more than once.
 */
#include "templates/VraxCanvasParser.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

using Pairs = VraxExtras;
using DKind = VraxCanvasDestination::Kind;

// Parses from memory; the path is not opened but supplies the fallback name, "Wedding Prints" by
// default. A parse error is recorded as a test failure with the parser's message, and the result
// is then empty.
std::optional<VraxCanvas> canvasOf(
    const QByteArray& document, const QString& path = QStringLiteral("/o/Wedding Prints.xml"))
{
    auto c = VraxCanvasParser().parse(document, path);
    if (!c) {
        ADD_FAILURE() << c.error().message().toStdString();
        return std::nullopt;
    }
    return std::move(*c);
}

// Builds the expected extras as a list of pairs, not a map, so the order and repeated keys take
// part in the comparison.
Pairs pairs(std::initializer_list<std::pair<const char*, const char*>> list)
{
    Pairs out;
    for (const auto& [k, v] : list)
        out.emplace_back(QString::fromUtf8(k), QString::fromUtf8(v));
    return out;
}

TEST(VraxCanvasParser, ReadsTheFixture)
{
    const QString path = testsupport::fixturePath(QStringLiteral("templates/canvas.xml"));
    const auto c = VraxCanvasParser().parse(path);
    ASSERT_TRUE(c) << c.error().message().toStdString();
    EXPECT_EQ(c->id, path);
    EXPECT_EQ(c->name, QStringLiteral("Wedding"));
    EXPECT_EQ(c->canvasURL, QStringLiteral("http://127.0.0.1/canvas/main"));
    EXPECT_EQ(c->whatToPrint, QStringLiteral("composite & prints"));
    EXPECT_EQ(c->photoEffect, QStringLiteral("sepia"));

    ASSERT_EQ(c->templates.size(), 3u);
    EXPECT_EQ(c->templates[0].role, QStringLiteral("background"));
    EXPECT_EQ(c->templates[0].filepath, QStringLiteral("bg/frame.xml"));
    EXPECT_EQ(c->templates[1].role, QStringLiteral("(unnamed)"));
    EXPECT_EQ(c->templates[1].filepath, QStringLiteral("fg/overlay.xml"));
    EXPECT_EQ(c->templates[2].role, QStringLiteral("logo"));
    // An empty and a null QString compare equal, so this accepts either form for a template
    // without a path.
    EXPECT_EQ(c->templates[2].filepath, QString());
    // The ids have to tell the templates of one canvas apart.
    EXPECT_NE(c->templates[0].id, c->templates[1].id);

    ASSERT_EQ(c->destinations.size(), 3u);
    const auto& printer = c->destinations[0];
    EXPECT_EQ(printer.kind, DKind::printer);
    EXPECT_EQ(printer.queue, QStringLiteral("DNP_DS620"));
    EXPECT_EQ(printer.model, QStringLiteral("DS620"));
    EXPECT_EQ(printer.papersize, QStringLiteral("4x6"));
    EXPECT_EQ(printer.gravity, QStringLiteral("resizeAspectFill"));
    EXPECT_EQ(printer.copies, 2);
    EXPECT_EQ(printer.filepath, std::nullopt);
    // A whattoprint inside a destination is kept as that destination's extra. The canvas's own
    // whatToPrint, checked above, must not be overwritten by it.
    EXPECT_EQ(printer.extras, pairs({{"speed", "fast"}, {"whattoprint", "inside a destination"}}));
    const auto& capital = c->destinations[1];
    EXPECT_EQ(capital.kind, DKind::filepath);
    EXPECT_EQ(capital.queue, QString());
    EXPECT_EQ(capital.filepath, QStringLiteral("/srv/prints/out"));
    EXPECT_EQ(capital.copies, std::nullopt);
    EXPECT_EQ(capital.model, std::nullopt);
    EXPECT_EQ(c->destinations[2].kind, DKind::filepath);
    // A negative count is kept as read; the parser does not clamp it or treat it as absent.
    EXPECT_EQ(c->destinations[2].copies, -1);

    // Repeated keys are all kept in document order: dpi occurs with 300 and later with 600, and
    // neither replaces the other.
    EXPECT_EQ(
        c->extras, pairs({{"dpi", "300"}, {"note", "first"}, {"note", "second"}, {"dpi", "600"}, {"options", "600"}}));
}

TEST(VraxCanvasParser, CanvasNames)
{
    EXPECT_EQ(canvasOf("<output name=\"Main\"/>")->name, QStringLiteral("Main"));
    // Without a name attribute the name comes from the file path, less its folder and extension.
    EXPECT_EQ(canvasOf("<root><output/></root>")->name, QStringLiteral("Wedding Prints"));
    // For names the later element wins, even when it is a data element after the output. For the
    // URL in the next check the first output wins.
    EXPECT_EQ(canvasOf("<root><output name=\"Main\"/><data name=\"Late\"/></root>")->name, QStringLiteral("Late"));
    EXPECT_EQ(canvasOf("<root><output name=\"A\" url=\"u1\"/><output name=\"B\" url=\"u2\"/></root>")->canvasURL,
        QStringLiteral("u1"));
}

TEST(VraxCanvasParser, CopiesTexts)
{
    struct Case {
        const char* text;
        std::optional<std::int64_t> expected;
    };
    // Surrounding blanks and a plus sign are accepted, but the text must be a whole integer. "2.0"
    // therefore gives no count rather than 2.
    const Case cases[] = {
        {"2", 2}, {" 3 ", 3}, {"+4", 4}, {"-1", -1}, {"two", std::nullopt}, {"2.0", std::nullopt}, {"", std::nullopt}};
    for (const auto& c : cases) {
        const auto canvas
            = canvasOf(QByteArray("<output><destination><copies>") + c.text + "</copies></destination></output>");
        ASSERT_EQ(canvas->destinations.size(), 1u);
        EXPECT_EQ(canvas->destinations[0].copies, c.expected) << c.text;
    }
    // The last copies element decides even when it cannot be read: x clears the earlier 2 instead
    // of leaving it in place.
    const auto replaced = canvasOf("<output><destination><copies>2</copies><copies>x</copies></destination></output>");
    EXPECT_EQ(replaced->destinations[0].copies, std::nullopt);
}

TEST(VraxCanvasParser, ExtrasOnlyInsideTheOutput)
{
    // The speed elements before and after the output are ignored, and the blank element is dropped
    // because its text is only whitespace.
    const auto c = canvasOf("<data><speed>before</speed><output><speed>fast</speed><blank> \n </blank>"
                            "<destination><template id=\"t\"><filepath>p</filepath></template></destination>"
                            "</output><speed>after</speed></data>");
    EXPECT_EQ(c->extras, pairs({{"speed", "fast"}}));
    // A template ended inside a destination belongs to the destination.
    EXPECT_TRUE(c->templates.empty());
    ASSERT_EQ(c->destinations.size(), 1u);
    // The path inside the nested template must not be mistaken for the destination's own filepath.
    EXPECT_EQ(c->destinations[0].filepath, std::nullopt);
}

TEST(VraxCanvasParser, CdataTextIsCollected)
{
    // A bare ampersand is legal XML only inside CDATA, so this text reaches the parser by a
    // different route from escaped text.
    EXPECT_EQ(canvasOf("<output><whattoprint><![CDATA[a & b]]></whattoprint></output>")->whatToPrint,
        QStringLiteral("a & b"));
}

TEST(VraxCanvasDestinationKind, RawTexts)
{
    EXPECT_EQ(toRaw(DKind::printer), QStringLiteral("printer"));
    EXPECT_EQ(fromRaw<DKind>(u"filepath"), DKind::filepath);
    // Raw texts are matched with their letter case, so a capital P gives no kind.
    EXPECT_EQ(fromRaw<DKind>(u"Printer"), std::nullopt);
}

} // namespace
