#pragma once

#include <opencv2/core/mat.hpp>

// The soft edge of a decided subject at the size of the photo's copy it is
// made on, for this folder's sources only (OpenCV types). Stateless; any
// thread.
//
// A trimap from the decided region: solid well inside it, clear well away
// from it, and between them a band whose alpha follows the photo's own
// colours (a guided filter with the photo's colour as guide, on a copy of
// about 0.7 megapixels, that learns the subject's and the background's
// colours from the pixels the region is sure of on either side of its edge;
// its coefficients applied to every pixel of the photo itself, so hair and
// fingers keep the photo's detail). In the band the
// subject's colours are estimated again from the colours seen inside and
// outside nearby (blur fusion), so that on a new background no fringe of the
// old one stays.
namespace SubjectEdge {

/// The alpha (CV_8U) of `bgra` (CV_8UC4) along `region` (CV_8U, any size of
/// the photo's aspect: 255 subject, 0 background, 128..254 subject and
/// 1..127 background where the region is unsure, so that the photo's colours
/// decide there), written into `out`, a CV_8U matrix of bgra's size.
void alpha(const cv::Mat& bgra, const cv::Mat& region, cv::Mat& out);

/// The cut-out of `bgra` along `region`: premultiplied blue, green, red and
/// alpha (CV_8UC4 of bgra's size) in `out`, the subject's colours estimated
/// again in the band.
void cutOut(const cv::Mat& bgra, const cv::Mat& region, cv::Mat& out);

} // namespace SubjectEdge
