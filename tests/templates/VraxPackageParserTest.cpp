/*
 * Parses package documents and checks the names, codes, price tiers, extras and embedded canvases
 * that come out. One test reads a fixture from disk; the others pass short documents through
 * packageOf, whose fixed path also supplies the last fallback for the package name. Much of what
 * is pinned here is which element wins when several could supply a value, and whether a missing
 * value stays distinct from an empty one.
 */
#include "templates/VraxPackageParser.h"
#include "support/TemplateTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// A parse failure is recorded as a test failure with the parser's message, and the result is then
// nullopt.
std::optional<VraxPackage> packageOf(const QByteArray& document)
{
    auto p = VraxPackageParser().parse(document, QStringLiteral("/pk/Summer Set.xml"));
    if (!p) {
        ADD_FAILURE() << p.error().message().toStdString();
        return std::nullopt;
    }
    return std::move(*p);
}

TEST(VraxPackageParser, ReadsTheFixture)
{
    const QString path = testsupport::fixturePath(QStringLiteral("templates/package.xml"));
    const auto p = VraxPackageParser().parse(path);
    ASSERT_TRUE(p) << p.error().message().toStdString();
    EXPECT_EQ(p->id, path);
    EXPECT_EQ(p->name, QStringLiteral("Summer"));
    EXPECT_EQ(p->plucode, QStringLiteral("P-100"));
    // Tiers are neither merged nor sorted: start 1 occurs four times, and the tier with an empty
    // price is kept.
    const std::vector<VraxPackagePrice> tiers{{1, QStringLiteral("10.00")}, {5, QStringLiteral("8.00")},
        {1, QStringLiteral("7.00")}, {1, QStringLiteral("6.50")}, {1, QString()}};
    EXPECT_EQ(p->prices, tiers);
    EXPECT_EQ(p->flatPrice, QStringLiteral("12.50"));
    EXPECT_EQ(p->extras,
        (VraxExtras{{QStringLiteral("note"), QStringLiteral("package note")},
            {QStringLiteral("filepath"), QStringLiteral("loose/path.xml")}}));

    ASSERT_EQ(p->canvases.size(), 2u);
    const auto& first = p->canvases[0];
    // Embedded canvases take the path of the package as their id, so the id does not tell the two
    // canvases apart.
    EXPECT_EQ(first.id, path);
    EXPECT_EQ(first.name, QStringLiteral("Prints"));
    EXPECT_EQ(first.canvasURL, QStringLiteral("http://127.0.0.1/p"));
    EXPECT_EQ(first.whatToPrint, QStringLiteral("for the first canvas"));
    ASSERT_EQ(first.templates.size(), 1u);
    EXPECT_EQ(first.templates[0].filepath, QStringLiteral("bg.xml"));
    ASSERT_EQ(first.destinations.size(), 1u);
    EXPECT_EQ(first.destinations[0].queue, QStringLiteral("Q1"));
    EXPECT_EQ(first.destinations[0].copies, 4);
    EXPECT_EQ(first.destinations[0].extras, (VraxExtras{{QStringLiteral("speed"), QStringLiteral("fast")}}));
    // A quantity inside an output ends up in the canvas's extras and not among the package's price
    // tiers.
    EXPECT_EQ(first.extras,
        (VraxExtras{{QStringLiteral("note"), QStringLiteral("canvas note")},
            {QStringLiteral("quantity"), QStringLiteral("inside an output")}}));

    const auto& second = p->canvases[1];
    EXPECT_EQ(second.id, path);
    EXPECT_EQ(second.name, QStringLiteral("(unnamed canvas)"));
    EXPECT_EQ(second.canvasURL, std::nullopt);
    EXPECT_EQ(second.whatToPrint, QStringLiteral("second"));
    EXPECT_EQ(second.photoEffect, QStringLiteral("mono"));
    EXPECT_TRUE(second.templates.empty() && second.destinations.empty() && second.extras.empty());
}

TEST(VraxPackageParser, NamesAndCodes)
{
    EXPECT_EQ(packageOf("<package id=\"SUM-01\"/>")->name, QStringLiteral("SUM-01"));
    // With neither name nor id, the file name without its suffix is used: "/pk/Summer Set.xml"
    // gives "Summer Set".
    EXPECT_EQ(packageOf("<root/>")->name, QStringLiteral("Summer Set"));
    // The code on data wins over the one on package, even when it is empty; the next check shows
    // that the order of the two elements does not matter.
    const auto p = packageOf("<root><data plucode=\"\"/><package plucode=\"P-2\"/></root>");
    EXPECT_EQ(p->plucode, QString());
    EXPECT_EQ(
        packageOf("<root><package plucode=\"P-2\"/><data plucode=\"P-3\"/></root>")->plucode, QStringLiteral("P-3"));
    EXPECT_EQ(packageOf("<root/>")->plucode, std::nullopt);
}

TEST(VraxPackageParser, PricesAndTiers)
{
    const auto flat = packageOf("<package><price>12.50</price></package>");
    EXPECT_EQ(flat->flatPrice, QStringLiteral("12.50"));
    EXPECT_TRUE(flat->prices.empty());

    // Start 5 stays ahead of start 1 as written. Once a price holds quantities, its loose text is
    // not taken as a flat price.
    const auto falling = packageOf("<package><price>text<quantity start=\"5\">8.00</quantity>"
                                   "<quantity start=\"1\">10.00</quantity></price></package>");
    EXPECT_EQ(
        falling->prices, (std::vector<VraxPackagePrice>{{5, QStringLiteral("8.00")}, {1, QStringLiteral("10.00")}}));
    EXPECT_EQ(falling->flatPrice, std::nullopt);

    // A quantity counts as a tier only inside a price element.
    EXPECT_TRUE(packageOf("<package><quantity start=\"2\">1</quantity></package>")->prices.empty());
    EXPECT_FALSE(packageOf("<package/>")->flatPrice);
}

TEST(VraxPackageParser, ExtrasNeedThePackageSection)
{
    EXPECT_TRUE(packageOf("<data><note>n</note></data>")->extras.empty());
    // The same element name occurs at both levels, so a value leaking from the canvas into the
    // package would show.
    const auto p = packageOf("<package><output><note>in canvas</note></output><note>in package</note></package>");
    EXPECT_EQ(p->extras, (VraxExtras{{QStringLiteral("note"), QStringLiteral("in package")}}));
    EXPECT_EQ(p->canvases[0].extras, (VraxExtras{{QStringLiteral("note"), QStringLiteral("in canvas")}}));
}

} // namespace
