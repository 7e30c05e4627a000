#pragma once

#include "compositing/SegmentationModel.h"
#include "compositing/SubjectBody.h"

#include <opencv2/core/mat.hpp>

class PersonDetector;

// From a photo to the decided subject region (SubjectEdge makes the alpha), for this
// folder's sources only (OpenCV types). Stateless; any thread.
namespace SubjectMatte {

/// The photo (CV_8UC4) shrunk to the size the finer steps work at (a long
/// side of 1536 pixels); the photo itself when it is no larger.
cv::Mat midCopy(const cv::Mat& bgra);
/// The photo averaged down to `longSide` pixels on its long side; the photo
/// itself when it is no larger.
cv::Mat copyWithLongSide(const cv::Mat& bgra, int longSide);

/// The person probability at the size of the selfie network's views of
/// `mid` (smaller than it, its aspect). Nothing where the person
/// detector finds no person (the photo then has no subject). Each person the
/// detector found is cut out of `mid` as a square crop and segmented again by
/// the pose model; the rest is background. A close-up (the whole view shows
/// one large subject) is where the mean of the three views sees it.
cv::Mat probability(
    const SegmentationModel& selfie, const SegmentationModel& pose, const PersonDetector& detector, const cv::Mat& mid);

/// The body points of the person in `box` (in `mid`'s pixels) as the region
/// finds them: the pose model's looks at the person's square crop and at its
/// mirror, joined and placed back in `mid`'s pixels. `whole`: the crop holds
/// the person's whole body.
SubjectBody::Body bodyOf(const SegmentationModel& pose, const cv::Mat& mid, const cv::Rect2d& box, bool whole);

/// The decided subject region from `probability`: 255 where the subject is,
/// 0 elsewhere, at the probability's size; specks too small to be a person
/// dropped, holes as small inside it filled. Where the views are unsure of a
/// part wider than an outline's ramp (a gap between an arm and a body) the
/// subject is 192 and the background 64 (the edge lets the photo's colours
/// decide there). Empty (all below 128) when nothing stands out as a subject.
cv::Mat region(const cv::Mat& probability);

/// Whether `region` holds a subject.
bool hasSubject(const cv::Mat& region);

} // namespace SubjectMatte
