// What the canvas and package browsers show of a file, read from small XML
// documents with the real readers.
#include "betatools/VraxBrowserDetail.h"
#include "support/LocaleTest.h"
#include "templates/VraxCanvasParser.h"
#include "templates/VraxPackageParser.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Row = VraxDetailRow;

// Uses EXPECT because gtest's ASSERT macros need a void function. A failed parse therefore yields
// an empty canvas and the caller carries on. The path is not opened; it only comes back as the
// value of the "File" row.
VraxCanvas canvasFrom(const char* xml)
{
    auto canvas = VraxCanvasParser().parse(QByteArray(xml), QStringLiteral("/vrax/Outputs/c.xml"));
    EXPECT_TRUE(canvas.has_value());
    return canvas.value_or(VraxCanvas{});
}

// Works like canvasFrom, with a package path that the metadata rows repeat under "File".
VraxPackage packageFrom(const char* xml)
{
    auto package = VraxPackageParser().parse(QByteArray(xml), QStringLiteral("/vrax/Packages/p.xml"));
    EXPECT_TRUE(package.has_value());
    return package.value_or(VraxPackage{});
}

/// "label=value" per row, "*" after an extra's value when it has a swatch.
QStringList shown(const std::vector<Row>& rows)
{
    // An empty value still prints as "label=", so the expected lists can tell a row with no text
    // from a row that is absent.
    QStringList out;
    for (const Row& row : rows)
        out << row.label + QLatin1Char('=') + row.value + (row.swatch ? QStringLiteral("*") : QString());
    return out;
}

TEST(VraxColorFromHex, AcceptsOnlyHashWithSixOrEightDigits)
{
    struct Case {
        QString text;
        std::optional<std::array<double, 4>> rgba;
    };
    // Spaces, tabs and Unicode spaces around the text are trimmed, but a newline is not. A sign
    // takes one of the digit places and the digits are read as one number: "+12345" is 0x012345,
    // giving 01, 23 and 45, and "-00000" is zero, while "-00001" is negative and refused. A second
    // sign or a "0x" prefix is refused even when the length is six.
    const Case cases[] = {
        {"#336699", {{0.2, 0.4, 0.6, 1.0}}},
        {"#33669980", {{0.2, 0.4, 0.6, 128 / 255.0}}},
        {"  #336699\t", {{0.2, 0.4, 0.6, 1.0}}},
        {QStringLiteral("\u00a0#336699\u2003"), {{0.2, 0.4, 0.6, 1.0}}},
        {"#AbCdEf", {{0xAB / 255.0, 0xCD / 255.0, 0xEF / 255.0, 1.0}}},
        {"#ffffff", {{1, 1, 1, 1}}},
        {"#00000000", {{0, 0, 0, 0}}},
        {"#+12345", {{1 / 255.0, 0x23 / 255.0, 0x45 / 255.0, 1.0}}},
        {"#-00000", {{0, 0, 0, 1}}},
        {"#-00001", std::nullopt},
        {"#336699\n", std::nullopt},
        {"\n#336699", std::nullopt},
        {"336699", std::nullopt},
        {"##336699", std::nullopt},
        {"#369", std::nullopt},
        {"#", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"#33 699", std::nullopt},
        {"#0x3366", std::nullopt},
        {"#33669g", std::nullopt},
        {"#3366990", std::nullopt},
        {"#++3366", std::nullopt},
        {"#+", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const auto color = VraxBrowserDetail::colorFromHex(c.text);
        // Must be an ASSERT: once both sides agree on presence, a colour that exists guarantees
        // that c.rgba can be dereferenced below.
        ASSERT_EQ(color.has_value(), c.rgba.has_value());
        if (!color)
            continue;
        EXPECT_EQ(color->space(), VraxColor::Space::sRGB);
        // Checked before the loop indexes four components. Alpha comes last and is 1.0 when the
        // text has only six digits.
        ASSERT_EQ(color->components().size(), 4u);
        for (int i = 0; i < 4; ++i)
            EXPECT_DOUBLE_EQ(color->components()[i], (*c.rgba)[i]) << i;
    }
}

TEST(VraxBrowserDetail, CanvasSummaryWithPlaceholdersExtrasAndFile)
{
    // The missing whattoprint becomes a dash, and the output's url gets no row in this summary.
    // Both tint elements keep their own row in file order, but "#369" is no valid colour and so
    // has no swatch.
    const VraxCanvas canvas = canvasFrom(R"(<data><output name="Main" url="u">
        <photoEffect>sepia</photoEffect>
        <tint>#336699</tint><tint>#369</tint><label>text</label>
    </output></data>)");
    const auto rows = VraxBrowserDetail::canvasSummaryRows(canvas);
    EXPECT_EQ(shown(rows),
        QStringList({"Name=Main", "What to print=\u2014", "Photo effect=sepia", "tint=#336699*", "tint=#369",
            "label=text", "File=/vrax/Outputs/c.xml"}));
    // Index 3 is the first tint, after the three fixed rows for name, what to print and photo
    // effect.
    EXPECT_EQ(rows[3].kind, Row::Kind::extra);
    EXPECT_TRUE(rows.back().code && rows.back().secondary && rows.back().selectable);
    EXPECT_FALSE(rows[0].code || rows[0].secondary);
}

TEST(VraxBrowserDetail, EmbeddedCanvasRowsShowTheUrlOrItsPlaceholder)
{
    struct Case {
        const char* output;
        QString canvasXML;
    };
    // An empty url and a missing one must stay distinct: the first shows an empty value, the
    // second the placeholder text.
    const Case cases[] = {
        {R"(<output name="A" url="http://h/c.xml">)", "http://h/c.xml"},
        {R"(<output name="A" url="">)", ""},
        {R"(<output name="A">)", "(no url attribute)"},
    };
    for (const Case& c : cases) {
        // Each case supplies only the opening output tag; the shared tail closes it and adds a
        // size element, which has no fixed row and so appears last under its own tag name.
        const QByteArray xml = QByteArray("<data><package>") + c.output
            + "<whattoprint>prints</whattoprint><size>10x15</size></output></package></data>";
        const auto package = VraxPackageParser().parse(xml, QStringLiteral("/p.xml"));
        ASSERT_TRUE(package && package->canvases.size() == 1);
        EXPECT_EQ(shown(VraxBrowserDetail::canvasDisclosureRows(package->canvases[0])),
            QStringList({"Canvas XML=" + c.canvasXML, "What to print=prints", "Photo effect=\u2014", "size=10x15"}));
    }
}

TEST(VraxBrowserDetail, PackageRowsLeaveOutWhatIsAbsent)
{
    struct Case {
        const char* xml;
        QStringList rows;
    };
    // An absent plucode gives no row, while an empty one gives a row with an empty value. A price
    // holding plain text becomes "Price", and one holding quantity elements becomes a single
    // "Price tiers" row with a line per tier. A quantity without a start counts from 1, and an
    // empty quantity leaves nothing after the colon.
    const Case cases[] = {
        {R"(<data name="Only"/>)", {"Name=Only", "File=/vrax/Packages/p.xml"}},
        {R"(<data name="N" plucode=""/>)", {"Name=N", "PLU code=", "File=/vrax/Packages/p.xml"}},
        {R"(<data name="N"><package><price>5.00</price><price><quantity start="10">9.90</quantity>
             <quantity>12.50</quantity><quantity start="5"></quantity></price>
             <accent>#CC3333</accent><note>n</note></package></data>)",
            {"Name=N", "Price=5.00", "Price tiers=\u2265 10: 9.90\n\u2265 1: 12.50\n\u2265 5: ", "accent=#CC3333*",
                "note=n", "File=/vrax/Packages/p.xml"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.xml);
        EXPECT_EQ(shown(VraxBrowserDetail::packageMetadataRows(packageFrom(c.xml))), c.rows);
    }
}

TEST(VraxBrowserDetail, TierLinesKeepFileOrder)
{
    // The starts run 1, 50, 10 on purpose: sorted output would put 10 before 50 and fail.
    const auto package = packageFrom(R"(<data><package><price>
        <quantity start="1">12.50</quantity><quantity start="50">7.00</quantity>
        <quantity start="10">9.90</quantity></price></package></data>)");
    EXPECT_EQ(VraxBrowserDetail::priceTierLines(package.prices),
        QStringList({"\u2265 1: 12.50", "\u2265 50: 7.00", "\u2265 10: 9.90"}));
}

TEST(VraxBrowserDetail, DestinationCardsByKind)
{
    const VraxCanvas canvas = canvasFrom(R"(<data><output>
        <destination type="printer"/>
        <destination type="printer"><queue></queue><model>M</model><papersize>4x6</papersize>
            <gravity>g</gravity><copies>2</copies><colour>#FFCC00</colour><colour>#FFCC00</colour></destination>
        <destination type="filepath"><queue>Q</queue><copies>3</copies><model>M</model></destination>
        <destination type="fax"><filepath>/out</filepath><queue>Q</queue><papersize>A4</papersize></destination>
    </output></data>)");
    ASSERT_EQ(canvas.destinations.size(), 4u);
    using VraxBrowserDetail::destinationCard;
    // A destination with only a type still gets its title and symbol, but no rows.
    const auto bare = destinationCard(canvas.destinations[0], VraxBrowserKind::canvas);
    EXPECT_EQ(bare.title, "Printer");
    EXPECT_EQ(bare.symbol, "printer");
    EXPECT_TRUE(bare.fields.empty() && bare.extras.empty());

    const auto full = destinationCard(canvas.destinations[1], VraxBrowserKind::canvas);
    // The empty queue element keeps its row, unlike the absent ones of the bare printer above.
    EXPECT_EQ(shown(full.fields), QStringList({"Queue=", "Model=M", "Paper=4x6", "Gravity=g", "Copies=2"}));
    EXPECT_EQ(shown(full.extras), QStringList({"colour=#FFCC00*", "colour=#FFCC00*"}));
    // The same destination seen from the package browser: the repeated colours are still listed
    // one by one, but as plain labelled rows without swatches.
    const auto plain = destinationCard(canvas.destinations[1], VraxBrowserKind::package);
    EXPECT_EQ(shown(plain.extras), QStringList({"colour=#FFCC00", "colour=#FFCC00"}));
    EXPECT_EQ(plain.extras[0].kind, Row::Kind::labelled);

    const auto file = destinationCard(canvas.destinations[2], VraxBrowserKind::canvas);
    EXPECT_EQ(file.title, "Filepath");
    EXPECT_EQ(file.symbol, "folder");
    // The queue and copies given in the XML are dropped for a filepath destination, while the
    // model is kept.
    EXPECT_EQ(shown(file.fields), QStringList({"Model=M"}));

    const auto untyped = destinationCard(canvas.destinations[3], VraxBrowserKind::canvas);
    // The type "fax" is not known, so the card is titled as a filepath. Its path row comes first
    // and its queue is left out.
    EXPECT_EQ(untyped.title, "Filepath");
    EXPECT_EQ(shown(untyped.fields), QStringList({"Path=/out", "Paper=A4"}));
    EXPECT_TRUE(untyped.fields[0].code && untyped.fields[0].selectable);
}

TEST(VraxBrowserDetail, CountTitlesAndCounter)
{
    using namespace VraxBrowserDetail;
    EXPECT_EQ(templatesTitle(0), "Templates (0)");
    EXPECT_EQ(destinationsTitle(12), "Destinations (12)");
    EXPECT_EQ(layoutTemplatesTitle(1), "Layout templates (1)");
    EXPECT_EQ(embeddedCanvasesTitle(1), "Embedded canvases (1)");
    const std::pair<std::size_t, QString> canvases[]
        = {{0, "0 canvases loaded"}, {1, "1 canvas loaded"}, {2, "2 canvases loaded"}};
    // Only a count of 1 takes the singular; 0 is plural like 2.
    for (const auto& [n, text] : canvases)
        EXPECT_EQ(counterLine(VraxBrowserKind::canvas, n), text);
    const std::pair<std::size_t, QString> packages[]
        = {{0, "0 packages loaded"}, {1, "1 package loaded"}, {3, "3 packages loaded"}};
    for (const auto& [n, text] : packages)
        EXPECT_EQ(counterLine(VraxBrowserKind::package, n), text);
}

// Runs the body once per test locale. The expected strings are the same in each, so digit grouping
// taken from the locale would show up as a failure.
class VraxBrowserNumbers : public testsupport::LocaleTest { };

// Big and unreadable numbers: never grouped, never a crash, never a wrong tier or copy count.
TEST_P(VraxBrowserNumbers, HugeAndInfiniteNumbersAreShownPlainOrLeftOut)
{
    const auto package = packageFrom(R"(<data><package><price>
        <quantity start="1000000">a</quantity>
        <quantity start="-9223372036854775808">b</quantity>
        <quantity start="99999999999999999999">c</quantity>
        <quantity start="inf">d</quantity>
        <quantity start="1e3">e</quantity>
    </price></package></data>)");
    // The second start is the lowest signed 64-bit value and is kept as it is. The third is beyond
    // that range, and "inf" and "1e3" are not plain integers, so these three fall back to 1, just
    // as a missing start does.
    EXPECT_EQ(VraxBrowserDetail::priceTierLines(package.prices),
        QStringList(
            {"\u2265 1000000: a", "\u2265 -9223372036854775808: b", "\u2265 1: c", "\u2265 1: d", "\u2265 1: e"}));
    EXPECT_EQ(VraxBrowserDetail::templatesTitle(123456), "Templates (123456)");

    const VraxCanvas canvas = canvasFrom(R"(<data><output>
        <destination type="printer"><copies>1234567</copies></destination>
        <destination type="printer"><copies>99999999999999999999</copies></destination>
        <destination type="printer"><copies>inf</copies></destination>
        <destination type="printer"><copies>NaN</copies></destination>
    </output></data>)");
    ASSERT_EQ(canvas.destinations.size(), 4u);
    EXPECT_EQ(shown(VraxBrowserDetail::destinationCard(canvas.destinations[0], VraxBrowserKind::canvas).fields),
        QStringList({"Copies=1234567"}));
    // An unreadable copy count has no fallback, unlike a tier start: the row is left out, and
    // since copies is the only child element, no fields remain.
    for (std::size_t i = 1; i < 4; ++i)
        EXPECT_TRUE(VraxBrowserDetail::destinationCard(canvas.destinations[i], VraxBrowserKind::canvas).fields.empty());
}

// A TEST_P body runs only for the values instantiated here; localeName supplies the suffix of each
// test's name.
INSTANTIATE_TEST_SUITE_P(
    Locales, VraxBrowserNumbers, ::testing::ValuesIn(testsupport::kTestLocales), testsupport::localeName);

} // namespace
