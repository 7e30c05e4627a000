// Thin parts of a person, too narrow for the networks' views of the whole
// person, against thin things of the background beside them.
#include "CutoutScenes.h"
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

using namespace segmentationtest;

namespace {

const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);

// A half-body portrait at 24 MP: the dark hose that loops from the mask to
// the belt is about 40 pixels wide, a hundredth of the person.
const cutoutscenes::Scene kPortrait{
    "thin parts", "grey", false, {{"fireman-a", 0.55, 1.0, 0.7, true, true, 0.0, 0.55}}};

// The person's parts narrower than `width` pixels: what an opening by a disc
// that wide takes from the truth's solid part.
cv::Mat thinParts(const cv::Mat& truth, int width)
{
    const cv::Mat solid = truth >= 128;
    cv::Mat opened;
    cv::morphologyEx(solid, opened, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {width, width}));
    return solid & ~opened;
}

} // namespace

// The hose that every view lost whole is kept (of the person's parts
// narrower than 100 px, 0.05 was kept); a pole and a rail of the hose's own
// dark colour and width that pass behind the person stay background: they go
// on past the person's box.
TEST(ThinParts, AThinPartOfAPersonIsKeptAndAThinThingBehindThemIsNot)
{
    const struct {
        const char* what;
        bool pole; // else a rail
        double at; // of the person's box, across it (0: none)
        double thinKept; // at least, of the person's thin parts
    } cases[] = {{"alone", false, 0, 0.5}, {"a pole behind the helmet", true, 0.5, 0.5},
        // Across the hose the rail and the hose are one line that goes on past
        // the person: the hose is given up with it.
        {"a rail behind the back and the hose", false, 0.6, 0}};
    for (const auto& [what, pole, at, thinKept] : cases) {
        cutoutscenes::Made made = cutoutscenes::make(kPortrait, kSources, 6000);
        ASSERT_FALSE(made.photo.isNull());
        ASSERT_EQ(made.people.size(), 1u);
        const QRect box = made.people[0].box, frame = made.photo.rect();
        constexpr int kWidth = 44;
        const QRect bar = at == 0 ? QRect()
            : pole                ? QRect(box.left() + static_cast<int>(at * box.width()), 0, kWidth, frame.height())
                                  : QRect(0, box.top() + static_cast<int>(at * box.height()), frame.width(), kWidth);
        cv::Mat behind = cv::Mat::zeros(made.truth.size(), CV_8U);
        if (!bar.isEmpty()) {
            // Behind the person: painted where the truth is clear, mixed by
            // the truth's alpha on the person's soft rim.
            cv::rectangle(behind, cv::Rect(bar.x(), bar.y(), bar.width(), bar.height()), 255, cv::FILLED);
            for (int y = bar.top(); y <= bar.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(made.photo.scanLine(y));
                const uchar* t = made.truth.ptr<uchar>(y);
                for (int x = bar.left(); x <= bar.right(); ++x) {
                    const int a = t[x];
                    const auto mix = [a](int person, int pole) { return (person * a + pole * (255 - a)) / 255; };
                    line[x] = qRgb(mix(qRed(line[x]), 38), mix(qGreen(line[x]), 30), mix(qBlue(line[x]), 44));
                }
            }
        }
        const auto result = BackgroundRemover::removeBackground(made.photo, modelPath());
        ASSERT_TRUE(result.has_value()) << what << ": " << result.error().message().toStdString();
        const cv::Mat alpha = cutoutscenes::alphaOf(*result);
        const cv::Mat thin = thinParts(made.truth, 101);
        ASSERT_GT(cv::countNonZero(thin), 0);
        EXPECT_GE(cv::mean(alpha, thin)[0] / 255.0, thinKept) << what;
        if (bar.isEmpty())
            continue;
        // The bar farther than the edge band from the person.
        cv::Mat clear;
        cv::compare(made.truth, 0, clear, cv::CMP_EQ);
        cv::Mat distance;
        cv::distanceTransform(clear, distance, cv::DIST_L2, 3);
        const cv::Mat away = behind & (distance > cutoutscenes::kEdgeBand);
        ASSERT_GT(cv::countNonZero(away), 0) << what;
        EXPECT_LE(cv::mean(alpha, away)[0] / 255.0, 0.02) << what;
    }
}
