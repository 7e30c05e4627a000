/*
 * Checks the logic behind a photo detail view: the rows of its info panel, the drawer's drag
 * threshold, zooming and panning, swiping between photos, and the order of prefetching. The zoom
 * object keeps its scale and offset between calls. A gesture is fed in through magnify() or drag()
 * and closed by endMagnify() or endDrag(), and both previewRect() and swipe() answer from the
 * state reached so far.
 */
#include "presentation/PhotoDetailModel.h"

#include "foundation/Formatting.h"
#include "support/TestSupport.h"

#include <functional>
#include <limits>

#include <QLocale>

#include <gtest/gtest.h>

namespace {

using PhotoDetail::InfoLine;
using PhotoDetail::Step;
using PhotoDetail::Zoom;
using Kind = InfoLine::Kind;

} // namespace

namespace PhotoDetail {
// GoogleTest finds PrintTo through the namespace of its argument, so it has to stand in
// PhotoDetail beside InfoLine; elsewhere a failure would not print readable lines.
void PrintTo(const InfoLine& line, std::ostream* out)
{
    *out << (line.kind == Kind::section ? "section " : "") << line.label.toStdString() << "="
         << line.value.toStdString() << (line.indented ? " (indented)" : "");
}
} // namespace PhotoDetail

namespace {

InfoLine line(const char* label, const QString& value, bool indented = false)
{
    return {Kind::row, QString::fromUtf8(label), value, indented};
}

class InfoLines : public testing::Test {
protected:
    // The default locale is shared by the whole process. Fixing it makes the grouping in
    // "1,500,000" independent of the machine, and TearDown hands the system's locale back to later
    // tests.
    void SetUp() override { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(InfoLines, OnlyATitleGivesOneLineEvenWhenEmpty)
{
    // The Name row is the one row that appears even with an empty value.
    EXPECT_EQ(PhotoDetail::infoLines({}), (std::vector<InfoLine>{line("Name", {})}));
}

TEST_F(InfoLines, EveryFieldInItsOrder)
{
    UnifiedPhotoInfo info;
    info.title = QStringLiteral("<b>ma1.jpg</b>");
    info.subtitle = QStringLiteral("IMG_1.JPG");
    info.dimensions = QSize(6000, 4000);
    info.fileSize = 1500000;
    info.fileType = QStringLiteral("JPEG");
    // 3725 seconds are 62 minutes and 5 seconds; the minutes do not roll over into hours, hence
    // "62:05".
    info.duration = 3725;
    // An extra row keeps its place even though its value is empty, unlike the built-in fields
    // tested below.
    info.extraRows = {{QStringLiteral("Code"), QString()}};
    info.colorRows = {{QStringLiteral("Contrast"), QStringLiteral("1.200")}};
    const auto lines = PhotoDetail::infoLines(info);
    const std::vector<InfoLine> expected{line("Name", info.title), line("Original", QStringLiteral("IMG_1.JPG")),
        line("Dimensions", QStringLiteral("6000 \u00D7 4000 px")),
        line("File size", QStringLiteral("%1 (1,500,000 bytes)").arg(formattedBytes(1500000))),
        line("Type", QStringLiteral("JPEG")), line("Duration", QStringLiteral("62:05")), line("Code", QString()),
        {Kind::section, QStringLiteral("colorSettings"), {}, false}, line("Contrast", QStringLiteral("1.200"), true)};
    EXPECT_EQ(lines, expected);
}

TEST_F(InfoLines, AbsentEmptyOrNonPositiveFieldsAreLeftOut)
{
    // Each case changes one field of an info that otherwise has just a title, so a result of one
    // line means the field was dropped.
    struct Case {
        const char* what;
        std::function<void(UnifiedPhotoInfo&)> set;
    };
    const Case cases[] = {{"subtitle equal", [](auto& i) { i.subtitle = i.title; }},
        {"subtitle empty", [](auto& i) { i.subtitle = QString(); }},
        {"zero width", [](auto& i) { i.dimensions = QSize(0, 4000); }},
        {"negative width", [](auto& i) { i.dimensions = QSize(-1, 4000); }},
        {"zero bytes", [](auto& i) { i.fileSize = 0; }}, {"empty type", [](auto& i) { i.fileType = QString(); }},
        {"zero duration", [](auto& i) { i.duration = 0.0; }},
        {"negative duration", [](auto& i) { i.duration = -3.0; }}};
    for (const auto& c : cases) {
        UnifiedPhotoInfo info;
        info.title = QStringLiteral("a.jpg");
        // Runs after the title is set, because the "subtitle equal" case copies it.
        c.set(info);
        EXPECT_EQ(PhotoDetail::infoLines(info).size(), 1u) << c.what;
    }
}

TEST(DrawerDrag, OnlyMoreThanFortyPointsTheRightWaySwitches)
{
    // A positive dy can only close an expanded drawer and a negative one can only open a collapsed
    // drawer. The limit is exclusive: 40 leaves the state alone, 41 switches it.
    struct Case {
        bool expanded;
        double dy;
        bool after;
    };
    for (const Case c : {Case{true, 40, true}, Case{true, 41, false}, Case{true, -200, true}, Case{true, 0, true},
             Case{false, -41, true}, Case{false, -40, false}, Case{false, 300, false}})
        EXPECT_EQ(PhotoDetail::drawerExpandedAfterDrag(c.expanded, c.dy), c.after) << c.expanded << " " << c.dy;
}

TEST(DetailZoom, PinchReleasedBelowOneSpringsBackAndAboveStays)
{
    Zoom zoom;
    // Factors multiply the scale already reached. After 2.5, a factor of 0.2 gives 0.5, and on
    // release a scale below 1 returns to 1 and the pan is cleared as well.
    zoom.magnify(2.5);
    zoom.endMagnify();
    EXPECT_DOUBLE_EQ(zoom.scale(), 2.5);
    zoom.drag({30, -20});
    zoom.endDrag();
    EXPECT_EQ(zoom.offset(), QPointF(30, -20));
    zoom.magnify(0.2); // 0.5 in all
    zoom.endMagnify();
    EXPECT_DOUBLE_EQ(zoom.scale(), 1);
    EXPECT_EQ(zoom.offset(), QPointF());
    zoom.drag({30, 30}); // fitted: no pan
    EXPECT_EQ(zoom.offset(), QPointF());
}

TEST(DetailZoom, ScaleHasAnUpperBound)
{
    Zoom zoom;
    // Unbounded, twenty factors of 10 would reach 1e20.
    for (int i = 0; i < 20; ++i) {
        zoom.magnify(10);
        zoom.endMagnify();
    }
    EXPECT_DOUBLE_EQ(zoom.scale(), PhotoDetail::kMaxScale);
    // Neither value may disturb the scale. NaN matters on its own because every ordering
    // comparison with it is false, so a plain minimum or maximum may let it through.
    zoom.magnify(std::numeric_limits<double>::infinity());
    zoom.magnify(std::numeric_limits<double>::quiet_NaN());
    EXPECT_DOUBLE_EQ(zoom.scale(), PhotoDetail::kMaxScale);
    // 768 is the fitted width: 800 less a margin of 16 on both sides.
    EXPECT_LE(zoom.previewRect({800, 600}).width(), 768 * PhotoDetail::kMaxScale);
}

TEST(DetailZoom, DoubleClickTogglesThreeAndFittedClearingThePan)
{
    Zoom zoom;
    // A double click goes to 3 from the fitted state and back to 1 from a zoomed one.
    zoom.doubleClick();
    EXPECT_DOUBLE_EQ(zoom.scale(), 3);
    zoom.drag({12, 0});
    zoom.endDrag();
    zoom.doubleClick();
    EXPECT_DOUBLE_EQ(zoom.scale(), 1);
    EXPECT_EQ(zoom.offset(), QPointF());
}

TEST(DetailZoom, PreviewRectFitsWithAMarginAndNeverGoesNegative)
{
    Zoom zoom;
    // The margin of 16 on each side leaves 720 - 32 = 688 by 500 - 32 = 468.
    EXPECT_EQ(zoom.previewRect({720, 500}), QRectF(16, 16, 688, 468));
    // 20 - 32 would be -12, so the width is held at 0.
    EXPECT_EQ(zoom.previewRect({20, 500}).width(), 0);
    zoom.doubleClick();
    zoom.drag({10, 5});
    // The fitted side is 132 - 32 = 100, tripled to 300. Centring gives (132 - 300) / 2 = -84, and
    // the drag is added although endDrag() has not been called yet.
    EXPECT_EQ(zoom.previewRect({132, 132}), QRectF(-84 + 10, -84 + 5, 300, 300));
}

TEST(DetailZoom, SwipePagesOnlyWhenFittedLongMainlySidewaysAndPossible)
{
    // A swipe to the left needs a next photo and one to the right a previous one. The sideways
    // part must exceed the vertical part, so (-60, -60) does nothing, and a distance of 40 is too
    // short.
    struct Case {
        QPointF t;
        bool prev, next;
        Step step;
    };
    Zoom fitted;
    for (const Case c : {Case{{-60, 10}, true, true, Step::forward}, Case{{60, 10}, true, true, Step::back},
             Case{{-60, 70}, true, true, Step::none}, Case{{-60, -60}, true, true, Step::none},
             Case{{-40, 0}, true, true, Step::none}, Case{{-80, 0}, true, false, Step::none},
             Case{{80, 0}, false, true, Step::none}})
        EXPECT_EQ(fitted.swipe(c.t, c.prev, c.next), c.step) << c.t.x() << "," << c.t.y();
    Zoom zoomed;
    // At scale 3 a sideways move does not page, however long it is.
    zoomed.doubleClick();
    EXPECT_EQ(zoomed.swipe({-200, 0}, true, true), Step::none);
}

TEST(InspectorPrefetch, ThePageThenItsNeighbours)
{
    // The page comes first, then the one before it, then the one after. Neighbours past either end
    // are left out, and a page outside 0 to count - 1 gives an empty list.
    EXPECT_EQ(PhotoDetail::prefetchOrder(5, 10), (std::vector<int>{5, 4, 6}));
    EXPECT_EQ(PhotoDetail::prefetchOrder(0, 10), (std::vector<int>{0, 1}));
    EXPECT_EQ(PhotoDetail::prefetchOrder(9, 10), (std::vector<int>{9, 8}));
    EXPECT_EQ(PhotoDetail::prefetchOrder(0, 1), (std::vector<int>{0}));
    EXPECT_TRUE(PhotoDetail::prefetchOrder(-1, 10).empty());
    EXPECT_TRUE(PhotoDetail::prefetchOrder(10, 10).empty());
}

} // namespace
