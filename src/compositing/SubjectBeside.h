#pragma once

#include <opencv2/core/mat.hpp>

// Things beside a person that the region's views half see together with
// them, for SubjectMatte (this folder's sources only). Stateless; any thread.
namespace SubjectBeside {

/// `map` (CV_32F, of `bgr`'s size) with the part it decides without being
/// sure of it lowered below one half where that part is one piece with a
/// thing the views half see, much of which lies outside `near` (CV_8U, the
/// people's boxes), and its colours are more often the thing's than the
/// person's: a helmet held at a person's side, a chair's back behind them.
void lowerHeldThings(cv::Mat& map, const cv::Mat& bgr, const cv::Mat& near);

} // namespace SubjectBeside
