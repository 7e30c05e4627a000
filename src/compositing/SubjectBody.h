#pragma once

#include "compositing/SegmentationModel.h"

#include <opencv2/core.hpp>

#include <array>
#include <vector>

// Where a person's body is, from the pose model's landmarks, for the region
// (this folder's sources only, OpenCV types).
namespace SubjectBody {

/// One person's body points, in the pixels the crop was placed in.
struct Body {
    std::array<cv::Point2f, SegmentationModel::kLandmarks> at{};
    std::array<float, SegmentationModel::kLandmarks> visible{};
    /// The crop shows the whole body: its hips, arms and legs are seen, not
    /// guessed (the pose model draws a whole body into a close-up too).
    bool whole = false;
    /// Seen in a crop as large as the whole body, past the frame that cuts it.
    bool pastFrame = false;
};

/// The points of the pose model's two looks at a crop, `direct` and
/// `mirrored` (the crop flipped left to right), joined and placed back into
/// the square `crop` (its side is the model's input). The model's left and
/// right are matched by place, not by name: in profile it names them the same
/// way in both looks.
Body joined(const SegmentationModel::Landmark* direct, const SegmentationModel::Landmark* mirrored,
    const cv::Rect2d& crop, bool whole);

/// The points of `body` to trust: all of a whole body, only the head and
/// shoulders of a cut one.
bool trusted(const Body& body, int point);

/// The distance of each pixel of a `size` map from the skeleton of `bodies`,
/// in shares of that body's length (shoulders to hips; of a cut body, twice
/// its head to its shoulders), CV_32F; a large value where none is known and
/// farther than `farthest` of those shares, which need not be exact.
cv::Mat reach(cv::Size size, const std::vector<Body>& bodies, float farthest);

} // namespace SubjectBody
