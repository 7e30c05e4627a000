/*
 * Checks the geometry behind moving and resizing a layer by hand, and the fit that maps template
 * paper onto a canvas. VraxCanvasFit::fit yields a scale and origin, toTemplateDelta turns screen
 * travel into template units, and dragged or resized take travel in dx and dy. The tests call
 * these functions directly with plain rectangles and share no state.
 */
#include "templates/VraxLayerGestures.h"

#include <gtest/gtest.h>

namespace {

void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_DOUBLE_EQ(actual.x(), expected.x());
    EXPECT_DOUBLE_EQ(actual.y(), expected.y());
    EXPECT_DOUBLE_EQ(actual.width(), expected.width());
    EXPECT_DOUBLE_EQ(actual.height(), expected.height());
}

struct ResizeCase {
    ResizeCorner corner;
    double dx, dy;
    QRectF expected;
};

// Start frame x 100, y 100, 50 x 40 (far corner at 150, 140).
TEST(VraxLayerGesturesTest, EachCornerMovesItsEdgesAndStopsAtTheMinimum)
{
    const QRectF start(100, 100, 50, 40);
    // Width and height stop at 10 while the opposite corner stays put. For topLeft with 45, 35 the
    // size would shrink to 5 x 5, so the left edge halts at 150 - 10 = 140 and the top at 140 - 10
    // = 130.
    const ResizeCase cases[] = {
        {ResizeCorner::topLeft, 45, 35, {140, 130, 10, 10}},
        {ResizeCorner::topLeft, -10, -20, {90, 80, 60, 60}},
        {ResizeCorner::topLeft, 500, 500, {140, 130, 10, 10}}, // never flips
        {ResizeCorner::topRight, 20, 5, {100, 105, 70, 35}},
        {ResizeCorner::topRight, -100, 100, {100, 130, 10, 10}},
        {ResizeCorner::bottomLeft, 15, 10, {115, 100, 35, 50}},
        {ResizeCorner::bottomLeft, 200, -200, {140, 100, 10, 10}},
        {ResizeCorner::bottomRight, -100, 0, {100, 100, 10, 40}},
        {ResizeCorner::bottomRight, 0.25, -29.5, {100, 100, 50.25, 10.5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.corner));
        expectRect(VraxLayerGestures::resized(start, c.corner, c.dx, c.dy), c.expected);
    }
}

TEST(VraxLayerGesturesTest, DragKeepsSizeAndIsNotClamped)
{
    expectRect(VraxLayerGestures::dragged({0, 0, 30, 20}, -5, 1e6), {-5, 1e6, 30, 20});
    // A frame with a negative width is read by its smallest corner.
    expectRect(VraxLayerGestures::dragged({50, 0, -30, 20}, 1, 1), {21, 1, 30, 20});
}

// Gesture travel in screen points lands in template units at any zoom.
TEST(VraxLayerGesturesTest, CanvasFitAndTravelAtSeveralZooms)
{
    struct Case {
        QSizeF area;
        double scale, originX, originY;
    };
    const QSizeF paper(1000, 500);
    // The smaller ratio wins and the spare room is halved: 800 x 800 gives min(0.8, 1.6) = 0.8,
    // the paper is drawn 800 x 400, and the 400 left over puts originY at 200.
    for (const Case& c : {Case{{800, 800}, 0.8, 0, 200}, Case{{800, 300}, 0.6, 100, 0}, Case{{2000, 1000}, 2, 0, 0},
             Case{{300, 300}, 0.3, 0, 75}}) {
        const auto fit = VraxCanvasFit::fit(c.area, paper);
        EXPECT_DOUBLE_EQ(fit.scale, c.scale);
        EXPECT_DOUBLE_EQ(fit.originX, c.originX);
        EXPECT_DOUBLE_EQ(fit.originY, c.originY);
        const QPointF units = fit.toTemplateDelta({30, -10});
        EXPECT_DOUBLE_EQ(units.x(), 30 / c.scale);
        EXPECT_DOUBLE_EQ(units.y(), -10 / c.scale);
    }
    const auto fit = VraxCanvasFit::fit({800, 800}, paper);
    // Scale first, then shift by the origin: y is 50 * 0.8 + 200 = 240, while the size is only
    // scaled.
    expectRect(fit.toCanvas({100, 50, 200, 100}), {80, 240, 160, 80});
    EXPECT_DOUBLE_EQ(VraxCanvasFit::fit({300, 300}, paper).toTemplateDelta({1, 0}).x(), 1 / 0.3);

    // No usable paper or no area: scale 0 and no travel.
    EXPECT_EQ(VraxCanvasFit::fit({800, 800}, {0, 500}).scale, 0);
    EXPECT_EQ(VraxCanvasFit::fit({0, 0}, paper).scale, 0);
    // With scale 0 a plain division would give infinity, so the travel has to come back as a null
    // point.
    EXPECT_EQ(VraxCanvasFit::fit({0, 0}, paper).toTemplateDelta({5, 5}), QPointF());
}

TEST(VraxLayerGesturesTest, HandlesSitOnTheCorners)
{
    // QRectF's right edge is x + width, 10 + 30 = 40, without the one-off of the integer QRect.
    const QRectF r(10, 20, 30, 40);
    EXPECT_EQ(VraxLayerGestures::cornerPoint(r, ResizeCorner::topLeft), QPointF(10, 20));
    EXPECT_EQ(VraxLayerGestures::cornerPoint(r, ResizeCorner::topRight), QPointF(40, 20));
    EXPECT_EQ(VraxLayerGestures::cornerPoint(r, ResizeCorner::bottomLeft), QPointF(10, 60));
    EXPECT_EQ(VraxLayerGestures::cornerPoint(r, ResizeCorner::bottomRight), QPointF(40, 60));
}

} // namespace
