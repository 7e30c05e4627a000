#include "compositing/SubjectBeside.h"

#include "compositing/ColourCounts.h"

#include <opencv2/imgproc.hpp>

#include <vector>

namespace SubjectBeside {

namespace {

// The levels at which the region marks where it is unsure: from kSure the
// views are sure of a person, above kHalfSeen they half see one, and an
// outline's ramp is no wider than a disc of kOpening map pixels.
constexpr float kSure = 0.8f, kHalfSeen = 0.2f;
constexpr int kOpening = 2;
// A thing held beside a person (a helmet, a bag set down, a chair's back) is
// seen by the views as a whole: the networks decide the part of it that
// touches the body (a crescent along the suit) and half see the rest. The
// person's own half-seen parts (a tank, a hose, a strap) hang inside their
// box; a piece that has this share of itself outside the boxes, and as much
// inside them, holds another thing at the person. (One wholly outside is no
// thing at a person: a hand or a hose that the detector's box missed.)
constexpr double kOutsideShare = 0.25;
// Of such a piece, what is decided goes where its colours are this many times
// as often the thing's (its half-seen part outside the boxes) as the
// person's (what the map is sure of): the person's own unsure parts that
// touch the thing (the suit's folds, a hand on it) keep the person's colours.
constexpr double kThingRatio = 4.0;
// Lowered to this share of its value: half seen then, it is what the growth
// and the edge judge as any other half-seen part.
constexpr float kLowered = 0.5f;

} // namespace

void lowerHeldThings(cv::Mat& map, const cv::Mat& bgr, const cv::Mat& near)
{
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * kOpening + 1, 2 * kOpening + 1});
    // Only parts wider than an outline's ramp: along every outline the map
    // passes through both levels.
    cv::Mat unsure = (map >= 0.5f) & (map < kSure), half = (map > kHalfSeen) & (map < 0.5f);
    cv::morphologyEx(unsure, unsure, cv::MORPH_OPEN, disc);
    if (cv::countNonZero(unsure) == 0)
        return;
    cv::morphologyEx(half, half, cv::MORPH_OPEN, disc);
    cv::Mat labels;
    const int count = cv::connectedComponents(unsure | half, labels, 8, CV_32S);
    std::vector<int> area(static_cast<size_t>(count), 0), outside(area.size(), 0);
    std::vector<bool> decided(area.size(), false);
    for (int y = 0; y < map.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        const uchar *u = unsure.ptr<uchar>(y), *n = near.ptr<uchar>(y);
        for (int x = 0; x < map.cols; ++x) {
            const auto c = static_cast<size_t>(l[x]);
            if (c == 0)
                continue;
            ++area[c];
            outside[c] += n[x] == 0;
            decided[c] = decided[c] || u[x] != 0;
        }
    }
    // The pieces that hold a thing, each with its own colours.
    std::vector<int> thingOf(area.size(), -1);
    int things = 0;
    for (size_t c = 1; c < area.size(); ++c)
        if (decided[c] && outside[c] > kOutsideShare * area[c] && area[c] - outside[c] > kOutsideShare * area[c])
            thingOf[c] = things++;
    if (things == 0)
        return;
    std::vector<ColourCounts> thing(static_cast<size_t>(things));
    ColourCounts person;
    for (int y = 0; y < map.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        const uchar *h = half.ptr<uchar>(y), *n = near.ptr<uchar>(y);
        const float* v = map.ptr<float>(y);
        const auto* c = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < map.cols; ++x) {
            if (v[x] >= kSure)
                person.add(ColourCounts::binOf(c[x]));
            const int t = thingOf[static_cast<size_t>(l[x])];
            if (t >= 0 && h[x] && !n[x])
                thing[static_cast<size_t>(t)].add(ColourCounts::binOf(c[x]));
        }
    }
    for (int y = 0; y < map.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        const uchar* u = unsure.ptr<uchar>(y);
        const auto* c = bgr.ptr<cv::Vec3b>(y);
        float* v = map.ptr<float>(y);
        for (int x = 0; x < map.cols; ++x) {
            const int t = thingOf[static_cast<size_t>(l[x])];
            if (!u[x] || t < 0)
                continue;
            if (thing[static_cast<size_t>(t)].moreOftenThan(person, ColourCounts::binOf(c[x]), kThingRatio))
                v[x] *= kLowered;
        }
    }
}

} // namespace SubjectBeside
