/*
 * Merges the landmarks of a crop and of its mirror image into one body in map coordinates, then
 * measures how far each map pixel lies from the bodies' bones. Distances are in units of each
 * body's own size, so one limit suits near and distant people. Both steps share the point
 * numbering of the pose model, and `trusted` decides which points take part.
 */
#include "compositing/SubjectBody.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace SubjectBody {

namespace {

constexpr int kNose = 0, kLeftShoulder = 11, kRightShoulder = 12, kLeftHip = 23, kRightHip = 24;
// The points above the shoulders' line and the shoulders themselves: the
// only ones the pose model finds in a crop that cuts the body.
constexpr int kLastUpper = 12;
// Left and right points, each pair once: a single point of the head (the
// nose) has no partner.
constexpr std::pair<int, int> kPairs[] = {{1, 4}, {2, 5}, {3, 6}, {7, 8}, {9, 10}, {11, 12}, {13, 14}, {15, 16},
    {17, 18}, {19, 20}, {21, 22}, {23, 24}, {25, 26}, {27, 28}, {29, 30}, {31, 32}};
// The bones drawn for the reach, each from and to a point.
constexpr std::pair<int, int> kBones[] = {{11, 12}, {11, 13}, {13, 15}, {12, 14}, {14, 16}, {11, 23}, {12, 24},
    {23, 24}, {23, 25}, {25, 27}, {24, 26}, {26, 28}};
// A point counts from this visibility on.
constexpr float kVisible = 0.5f;

double length(cv::Point2f a, cv::Point2f b)
{
    return std::hypot(a.x - b.x, a.y - b.y);
}

cv::Point2f middle(cv::Point2f a, cv::Point2f b)
{
    return (a + b) * 0.5f;
}

} // namespace

Body joined(const SegmentationModel::Landmark* direct, const SegmentationModel::Landmark* mirrored,
    const cv::Rect2d& crop, bool whole)
{
    constexpr auto n = static_cast<float>(SegmentationModel::kSize);
    // One factor serves both axes, so the crop is taken as square. With a crop at x = 100 and 512
    // wide, s is 2 and a landmark at x = 64 lands at 228.
    const auto s = static_cast<float>(crop.width / n);
    const auto place = [&](float x, float y) {
        return cv::Point2f(static_cast<float>(crop.x) + x * s, static_cast<float>(crop.y) + y * s);
    };
    const auto seen = [&](int k) { return place(direct[k].x, direct[k].y); };
    // Flips x back before placing: a mirrored x of 192 becomes 64 and meets its direct
    // counterpart.
    const auto unmirrored = [&](int k) { return place(n - mirrored[k].x, mirrored[k].y); };
    Body body;
    body.whole = whole;
    const auto mean = [&](int k, int m) {
        body.at[static_cast<size_t>(k)] = middle(seen(k), unmirrored(m));
        body.visible[static_cast<size_t>(k)] = 0.5f * (direct[k].visible + mirrored[m].visible);
    };
    // Every point is first averaged with its own number; this result stands for the nose and for
    // pairs that aren't crossed below.
    for (int k = 0; k < SegmentationModel::kLandmarks; ++k)
        mean(k, k);
    // The two passes may name left and right differently. Averaging by number would then pull both
    // points towards the body's middle, so the pairing with the smaller total distance wins; a tie
    // keeps the first average.
    for (const auto& [a, b] : kPairs) {
        const double same = length(seen(a), unmirrored(a)) + length(seen(b), unmirrored(b));
        const double crossed = length(seen(a), unmirrored(b)) + length(seen(b), unmirrored(a));
        if (crossed < same) {
            mean(a, b);
            mean(b, a);
        }
    }
    return body;
}

// In a body that isn't whole, points past the shoulders are refused however visible they claim to
// be, so `reach` then takes its scale from the nose.
bool trusted(const Body& body, int point)
{
    return (body.whole || point <= kLastUpper) && body.visible[static_cast<size_t>(point)] >= kVisible;
}

// Pixels outside every body's rectangle keep the largest float, and so does the whole map when no
// body qualifies.
cv::Mat reach(cv::Size size, const std::vector<Body>& bodies, float farthest)
{
    cv::Mat nearest(size, CV_32F, cv::Scalar::all(std::numeric_limits<float>::max()));
    for (const Body& body : bodies) {
        const auto at = [&](int k) { return body.at[static_cast<size_t>(k)]; };
        if (!trusted(body, kLeftShoulder) || !trusted(body, kRightShoulder))
            continue;
        const cv::Point2f shoulders = middle(at(kLeftShoulder), at(kRightShoulder));
        // The torso's length, or twice the way from nose to shoulders when a hip is missing. With
        // shoulders at y = 100 and hips straight below at 220 it is 120, and a pixel 60 from a
        // bone gets 0.5.
        double scale = 0;
        if (trusted(body, kLeftHip) && trusted(body, kRightHip))
            scale = length(shoulders, middle(at(kLeftHip), at(kRightHip)));
        else if (trusted(body, kNose))
            scale = 2 * length(shoulders, at(kNose));
        // Also keeps the division by `scale` below away from zero.
        if (scale < 1)
            continue;
        // Never empty: both shoulders were checked above, so at least the bone between them is
        // drawn.
        std::vector<std::pair<cv::Point2f, cv::Point2f>> bones;
        for (const auto& [a, b] : kBones)
            if (trusted(body, a) && trusted(body, b))
                bones.emplace_back(at(a), at(b));
        if (trusted(body, kNose))
            bones.emplace_back(at(kNose), shoulders);
        // Only the part of the map within `farthest` of the bones.
        cv::Rect2f around(at(kLeftShoulder), at(kRightShoulder));
        for (const auto& [a, b] : bones)
            around |= cv::Rect2f(a, b);
        // `farthest` is in body sizes, so it is turned into pixels here; the two extra pixels
        // leave room for rounding.
        const auto margin = static_cast<float>(farthest * scale + 2);
        const cv::Rect part = cv::Rect(cv::Point(static_cast<int>(std::floor(around.x - margin)),
                                           static_cast<int>(std::floor(around.y - margin))),
                                  cv::Point(static_cast<int>(std::ceil(around.br().x + margin)),
                                      static_cast<int>(std::ceil(around.br().y + margin))))
            & cv::Rect(cv::Point(0, 0), size);
        if (part.empty())
            continue;
        // distanceTransform measures to the nearest zero pixel, hence bones of 0 on a ground of
        // 255.
        cv::Mat off(part.size(), CV_8U, cv::Scalar::all(255));
        const cv::Point2f origin(static_cast<float>(part.x), static_cast<float>(part.y));
        for (const auto& [a, b] : bones)
            cv::line(off, a - origin, b - origin, cv::Scalar::all(0), 1, cv::LINE_8);
        cv::Mat distance;
        cv::distanceTransform(off, distance, cv::DIST_L2, cv::DIST_MASK_PRECISE);
        distance *= 1.0 / scale;
        // A header on the pixels of `nearest`, so the minimum is written straight into the result
        // and where bodies overlap the closer one counts.
        cv::Mat inPart = nearest(part);
        cv::min(inPart, distance, inPart);
    }
    return nearest;
}

} // namespace SubjectBody
