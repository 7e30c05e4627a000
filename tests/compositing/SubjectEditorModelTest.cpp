// The subject editor's placement math and gestures, without a window.
#include "compositing/SubjectEditorModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(SubjectEditorModel, FitsTheBackgroundIntoTheCanvas)
{
    struct Case {
        QSizeF container;
        QSizeF background;
        QRectF area;
    };
    const Case cases[] = {
        {{900, 900}, {3000, 2000}, {0, 150, 900, 600}},
        {{1200, 600}, {3000, 2000}, {150, 0, 900, 600}}, // black margins left and right
        {{800, 600}, {4, 3}, {0, 0, 800, 600}}, {{500, 500}, {100, 0}, {0, 0, 500, 500}}, // no height: aspect 1
        {{0, 400}, {3000, 2000}, {0, 0, 0, 400}}, // not measured yet: unchanged
    };
    for (const auto& c : cases)
        EXPECT_EQ(SubjectEditorModel::workingArea(c.container, c.background), c.area)
            << c.container.width() << "x" << c.container.height();
}

TEST(SubjectEditorModel, PlacesTheSubjectAsTheCompositorDoes)
{
    struct Case {
        SubjectAdjustment initial;
        QSizeF subject;
        QRectF rect; // in a 900 x 600 working area filling the canvas
    };
    const Case cases[] = {
        {SubjectAdjustment::identity, {2000, 3000}, {0, -375, 900, 1350}}, // aspect fill, k = 0.45
        {{2.0, 0.1, -0.2}, {900, 600}, {-360, -420, 1800, 1200}}, // centre moved (90, -120)
        {{0.5, 0, 0}, {900, 600}, {225, 150, 450, 300}},
    };
    for (const auto& c : cases) {
        const SubjectEditorModel model(c.initial);
        EXPECT_EQ(model.subjectRect({900, 600}, {3000, 2000}, c.subject), c.rect);
    }
}

TEST(SubjectEditorModel, StartsFromTheSavedPlacementAndHandsItBack)
{
    const SubjectEditorModel model({2.0, 0.1, -0.2});
    EXPECT_EQ(model.scale(), 2.0);
    const SubjectAdjustment back = model.adjustment();
    EXPECT_EQ(back.scale, 2.0);
    EXPECT_EQ(back.offsetX, 0.1);
    EXPECT_EQ(back.offsetY, -0.2);
    EXPECT_FALSE(model.isAtIdentity());
}

TEST(SubjectEditorModel, ZoomStagesEndInsideTheLimits)
{
    struct Case {
        double start;
        double wheelDelta; // 0: a button stage instead
        double buttonFactor;
        bool used;
        double scale;
    };
    const double out = 1.0 / SubjectEditorModel::kButtonStep;
    const Case cases[] = {
        {1.0, 0.02, 0, true, 1.06},
        {1.0, -40, 0, true, 1.0 / 1.06},
        {1.0, 0.005, 0, false, 1.0}, // within the dead zone: left to others
        {1.0, -0.01, 0, false, 1.0},
        {7.9, 1, 0, true, 8.0},
        {0.31, -1, 0, true, 0.3},
        {12.0, 1, 0, true, 8.0}, // a saved placement above the limit comes back inside
        {1.0, 0, 1.05, true, 1.05},
        {0.31, 0, out, true, 0.3},
        {7.9, 0, 1.05, true, 8.0},
    };
    for (const auto& c : cases) {
        SubjectEditorModel model({c.start, 0, 0});
        if (c.wheelDelta != 0)
            EXPECT_EQ(model.wheel(c.wheelDelta), c.used) << c.start << " " << c.wheelDelta;
        else
            model.zoomBy(c.buttonFactor);
        EXPECT_DOUBLE_EQ(model.scale(), c.scale) << c.start << " " << c.wheelDelta;
    }
}

TEST(SubjectEditorModel, PinchIsClampedAndCommitsAtItsEnd)
{
    SubjectEditorModel model({6.0, 0, 0});
    model.pinch(2.0); // 12 unclamped
    EXPECT_EQ(model.scale(), 8.0);
    model.pinch(0.01);
    EXPECT_EQ(model.scale(), 0.3);
    model.pinch(0.5); // still measured from the pinch's start
    EXPECT_EQ(model.scale(), 3.0);
    model.endPinch();
    model.pinch(2.0);
    EXPECT_EQ(model.scale(), 6.0);
    model.pinch(std::nan(""));
    EXPECT_EQ(model.scale(), 6.0);
}

TEST(SubjectEditorModel, ZoomButtonsDisableAtTheLimits)
{
    struct Case {
        double scale;
        bool in;
        bool out;
    };
    const Case cases[] = {{0.3, true, false}, {0.301, true, false}, {0.302, true, true}, {7.998, true, true},
        {7.999, false, true}, {8.0, false, true}, {12.0, false, true}};
    for (const auto& c : cases) {
        const SubjectEditorModel model({c.scale, 0, 0});
        EXPECT_EQ(model.canZoomIn(), c.in) << c.scale;
        EXPECT_EQ(model.canZoomOut(), c.out) << c.scale;
    }
}

TEST(SubjectEditorModel, ResizingTheEditorKeepsThePlacementOnTheTemplate)
{
    SubjectEditorModel model;
    model.drag({100, -60}, {900, 600});
    model.endDrag();
    const SubjectAdjustment before = model.adjustment();
    EXPECT_DOUBLE_EQ(before.offsetX, 100.0 / 900);
    EXPECT_DOUBLE_EQ(before.offsetY, -0.1);
    // The canvas grows: the subject keeps its place relative to the background.
    const QRectF small = model.subjectRect({900, 600}, {3000, 2000}, {3000, 2000});
    const QRectF large = model.subjectRect({1800, 1200}, {3000, 2000}, {3000, 2000});
    EXPECT_DOUBLE_EQ(large.center().x(), small.center().x() * 2);
    EXPECT_DOUBLE_EQ(large.center().y(), small.center().y() * 2);
    EXPECT_EQ(model.adjustment().offsetX, before.offsetX);
    // A drag runs from where the last one ended, in the working area's current points.
    model.drag({180, 0}, {1800, 1200});
    EXPECT_DOUBLE_EQ(model.adjustment().offsetX, 100.0 / 900 + 0.1);
    model.drag({10, 10}, {0, 0}); // no working area: nothing moves
    EXPECT_DOUBLE_EQ(model.adjustment().offsetX, 100.0 / 900 + 0.1);
}

TEST(SubjectEditorModel, ResetGoesToTheNeutralPlacement)
{
    SubjectEditorModel model({2.0, 0.1, -0.2});
    model.reset();
    EXPECT_TRUE(model.isAtIdentity());
    model.drag({1e-9, 0}, {900, 600});
    EXPECT_FALSE(model.isAtIdentity()); // close to neutral is not neutral
}

} // namespace
