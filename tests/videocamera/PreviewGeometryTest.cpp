/*
 * Checks how video and overlay rectangles are fitted into a view: scaled to the largest size that
 * fits, with the proportions kept, and centred. Where the aspect or the overlay size is missing,
 * the surrounding rectangle is used whole.
 */
#include "videocamera/PreviewGeometry.h"

#include <gtest/gtest.h>

namespace {

// The tolerance allows for expected values written with two decimals, such as 711.11.
void expectRect(const QRectF& actual, const QRectF& expected)
{
    EXPECT_NEAR(actual.x(), expected.x(), 0.01);
    EXPECT_NEAR(actual.y(), expected.y(), 0.01);
    EXPECT_NEAR(actual.width(), expected.width(), 0.01);
    EXPECT_NEAR(actual.height(), expected.height(), 0.01);
}

TEST(PreviewGeometry, VideoAndOverlayRectangles)
{
    const QRectF video = PreviewGeometry::videoContentRect(QRectF(0, 0, 800, 600), 1920.0 / 1080.0);
    expectRect(video, QRectF(0, 75, 800, 450));
    expectRect(PreviewGeometry::overlayFitRect(video, QSizeF(3000, 2000)), QRectF(62.5, 75, 675, 450));
    expectRect(PreviewGeometry::overlayFitRect(video, QSizeF(2000, 3000)), QRectF(250, 75, 300, 450));
    expectRect(PreviewGeometry::overlayFitRect(video, QSizeF(3000, 1000)),
        QRectF(0, 75 + (450 - 800.0 / 3) / 2, 800, 800.0 / 3));
    // Here the height limits: 400 x 16/9 is 711.11 wide, and half of the remaining 288.89 lies on
    // each side.
    expectRect(PreviewGeometry::videoContentRect(QRectF(0, 0, 1000, 400), 16.0 / 9.0), QRectF(144.44, 0, 711.11, 400));
    expectRect(PreviewGeometry::overlayFitRect(video, QSizeF()), video);
    expectRect(PreviewGeometry::videoContentRect(QRectF(0, 0, 800, 600), 0), QRectF(0, 0, 800, 600));
}

TEST(PreviewGeometry, EstimatedVideoRectangles)
{
    expectRect(PreviewGeometry::estimatedVideoRect(QSizeF(960, 720)), QRectF(0, 0, 960, 720));
    expectRect(PreviewGeometry::estimatedVideoRect(QSizeF(1200, 720)), QRectF(120, 0, 960, 720));
    expectRect(PreviewGeometry::estimatedVideoRect(QSizeF(800, 720)), QRectF(0, 60, 800, 600));
    // A view that is not wider than high is taken as 3:4 instead of 4:3, so 640 wide gives 853.33
    // high. The square below follows the same rule.
    expectRect(PreviewGeometry::estimatedVideoRect(QSizeF(640, 1000)), QRectF(0, 73.33, 640, 853.33));
    expectRect(PreviewGeometry::estimatedVideoRect(QSizeF(700, 700)), QRectF(87.5, 0, 525, 700));
}

} // namespace
