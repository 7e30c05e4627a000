#include "compositing/SubjectMatte.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace SubjectMatte {

namespace {

constexpr int kTile = SegmentationModel::kSize;
// Tiles overlap by half; their masks are blended with ramps this wide so
// that no seam shows where one tile's view ends.
constexpr int kStride = kTile / 2;
constexpr int kFeather = 64;
// The fine scale: a short side of two tiles, so that a person who stands in
// a group of six fills a tile as a portrait's subject does.
constexpr int kFineShort = 2 * kTile;
// A region smaller than this share of the photo is a speck, not a subject.
constexpr double kMinRegionShare = 0.0004;
// Width of a standing person against their height, to split a region of
// people side by side; the crop around each, against their size; the pose
// model's presence score below which a crop holds no person.
constexpr double kPersonAspect = 0.6;
constexpr double kSplitAspect = 1.5;
constexpr double kCropMargin = 1.25;
constexpr float kMinPresence = 0.8f;
constexpr double kMinAgreement = 0.4;
constexpr double kLargeCrop = 0.3; // of the photo's short side
// A crop smaller than this share of the short side holds no person the
// networks can see: the pose model then answers for a cello's scroll.
constexpr double kSmallestCrop = 0.15;
// Inside a crop with a person, the pose model's share of the mean of the
// two maps: above one half, so that what the tiles alone see is not kept.
constexpr double kPoseWeight = 0.6;
// The guided filter works on a copy with this long side; its coefficients
// are then applied to the full photo.
constexpr int kGuideLong = 1536;
constexpr double kGuideEps = 2e-3;
// The curve after the filter: below lo transparent, above hi solid.
constexpr float kCurveLo = 0.3f, kCurveHi = 0.7f;

// The photo averaged down to `size`: a whole-number box reduction first
// (OpenCV runs it on every core, its general area resize on one).
cv::Mat shrink(const cv::Mat& photo, cv::Size size)
{
    if (size.width >= photo.cols || size.height >= photo.rows) {
        cv::Mat grown;
        cv::resize(photo, grown, size, 0, 0, cv::INTER_LINEAR);
        return grown;
    }
    const int factor = std::min(photo.cols / size.width, photo.rows / size.height);
    cv::Mat boxed = photo;
    if (factor >= 2)
        cv::resize(photo, boxed, cv::Size(), 1.0 / factor, 1.0 / factor, cv::INTER_AREA);
    cv::Mat small;
    cv::resize(boxed, small, size, 0, 0, cv::INTER_AREA);
    return small;
}

cv::Size withShortSide(cv::Size photo, int shortSide)
{
    const double s = static_cast<double>(shortSide) / std::min(photo.width, photo.height);
    return {std::max(shortSide, static_cast<int>(std::lround(photo.width * s))),
        std::max(shortSide, static_cast<int>(std::lround(photo.height * s)))};
}

// Where the tiles start along a side of n pixels: evenly spread, at most
// kStride apart, the first at 0 and the last at the far edge.
std::vector<int> starts(int n)
{
    if (n <= kTile)
        return {0};
    const int count = (n - kTile + kStride - 1) / kStride + 1;
    std::vector<int> at;
    for (int i = 0; i < count; ++i)
        at.push_back(static_cast<int>(std::lround(static_cast<double>(i) * (n - kTile) / (count - 1))));
    return at;
}

// A tile's blending weight along one side: ramps up from the tile's inner
// edges, flat where the tile meets the photo's edge.
std::vector<float> ramp(bool fromStart, bool toEnd)
{
    std::vector<float> w(kTile);
    for (int i = 0; i < kTile; ++i) {
        float v = 1.0f;
        if (!fromStart)
            v = std::min(v, (i + 1.0f) / kFeather);
        if (!toEnd)
            v = std::min(v, (kTile - i) / static_cast<float>(kFeather));
        w[static_cast<size_t>(i)] = v;
    }
    return w;
}

// The network over square tiles of `rgb` (CV_8UC3, each side at least kTile).
cv::Mat tiled(const SegmentationModel& model, const cv::Mat& rgb)
{
    cv::Mat sum(rgb.size(), CV_32F, cv::Scalar::all(0));
    cv::Mat weights(rgb.size(), CV_32F, cv::Scalar::all(0));
    const std::vector<int> xs = starts(rgb.cols), ys = starts(rgb.rows);
    cv::Mat out(kTile, kTile, CV_32F);
    for (int y0 : ys) {
        const std::vector<float> wy = ramp(y0 == 0, y0 + kTile >= rgb.rows);
        for (int x0 : xs) {
            const std::vector<float> wx = ramp(x0 == 0, x0 + kTile >= rgb.cols);
            const cv::Mat tile = rgb(cv::Rect(x0, y0, kTile, kTile)).clone();
            model.infer(tile.ptr<uchar>(), out.ptr<float>());
            for (int y = 0; y < kTile; ++y) {
                const float* p = out.ptr<float>(y);
                float* s = sum.ptr<float>(y0 + y) + x0;
                float* w = weights.ptr<float>(y0 + y) + x0;
                for (int x = 0; x < kTile; ++x) {
                    const float weight = wx[static_cast<size_t>(x)] * wy[static_cast<size_t>(y)];
                    s[x] += weight * p[x];
                    w[x] += weight;
                }
            }
        }
    }
    cv::divide(sum, weights, sum);
    return sum;
}

cv::Mat rgbAt(const cv::Mat& bgra, cv::Size size)
{
    cv::Mat rgb;
    cv::cvtColor(shrink(bgra, size), rgb, cv::COLOR_BGRA2RGB);
    return rgb;
}

float smoothstep(float v)
{
    const float t = std::clamp((v - kCurveLo) / (kCurveHi - kCurveLo), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

} // namespace

cv::Mat midCopy(const cv::Mat& bgra)
{
    const double g = std::min(1.0, static_cast<double>(kGuideLong) / std::max(bgra.cols, bgra.rows));
    if (g >= 1.0)
        return bgra;
    return shrink(bgra,
        cv::Size(std::max(1, static_cast<int>(std::lround(bgra.cols * g))),
            std::max(1, static_cast<int>(std::lround(bgra.rows * g)))));
}

cv::Mat proposal(const SegmentationModel& selfie, const cv::Mat& bgra)
{
    const cv::Size photo = bgra.size();
    const cv::Mat coarse = tiled(selfie, rgbAt(bgra, withShortSide(photo, kTile)));
    if (std::min(photo.width, photo.height) < 2 * kFineShort)
        return coarse;
    const cv::Size fineSize = withShortSide(photo, kFineShort);
    const cv::Mat fine = tiled(selfie, rgbAt(bgra, fineSize));
    cv::Mat up;
    cv::resize(coarse, up, fineSize, 0, 0, cv::INTER_LINEAR);
    cv::max(up, fine, up);
    return up;
}

namespace {

struct Crop {
    cv::Rect2d square;
    bool cutByFrame = false; // the region it was made for reaches the photo's edge
};

std::vector<Crop> personCrops(const cv::Mat& proposal)
{
    const cv::Mat on = region(proposal);
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(on, labels, stats, centroids, 8, CV_32S);
    std::vector<Crop> crops;
    for (int i = 1; i < count; ++i) {
        const double x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
        const double w = stats.at<int>(i, cv::CC_STAT_WIDTH), h = stats.at<int>(i, cv::CC_STAT_HEIGHT);
        if (stats.at<int>(i, cv::CC_STAT_AREA) == 0)
            continue;
        const bool cut = x <= 0 || y <= 0 || x + w >= proposal.cols || y + h >= proposal.rows;
        const auto add = [&](double cx, double width) {
            const double side = kCropMargin * std::max(h, width);
            crops.push_back({{cx - side / 2, y + h / 2 - side / 2, side, side}, cut});
        };
        // A region wider than a standing person may be people side by side
        // (or a person beside something the proposal took along): a crop
        // per person-wide strip besides the crop of the whole region.
        if (w <= kSplitAspect * h)
            add(x + w / 2, w);
        if (w > kPersonAspect * h * 1.5) {
            const int strips = std::max(2, static_cast<int>(std::lround(w / (kPersonAspect * h))));
            for (int k = 0; k < strips; ++k)
                add(x + (k + 0.5) * w / strips, w / strips);
        }
    }
    return crops;
}

// A square window of `mid` (possibly beyond its edges, which read as black)
// as an RGB input of side n.
cv::Mat window(const cv::Mat& mid, const cv::Rect2d& square, int n)
{
    const cv::Rect inside
        = cv::Rect(cv::Point(static_cast<int>(std::floor(square.x)), static_cast<int>(std::floor(square.y))),
              cv::Point(static_cast<int>(std::ceil(square.x + square.width)),
                  static_cast<int>(std::ceil(square.y + square.height))))
        & cv::Rect(0, 0, mid.cols, mid.rows);
    cv::Mat tile(n, n, CV_8UC3, cv::Scalar::all(0));
    if (inside.empty())
        return tile;
    const double scale = n / square.width;
    const cv::Rect to(static_cast<int>(std::lround((inside.x - square.x) * scale)),
        static_cast<int>(std::lround((inside.y - square.y) * scale)),
        std::max(1, static_cast<int>(std::lround(inside.width * scale))),
        std::max(1, static_cast<int>(std::lround(inside.height * scale))));
    const cv::Rect fits = to & cv::Rect(0, 0, n, n);
    if (fits.empty())
        return tile;
    cv::Mat part;
    cv::resize(mid(inside), part, to.size(), 0, 0, scale < 1 ? cv::INTER_AREA : cv::INTER_LINEAR);
    cv::Mat rgb;
    cv::cvtColor(part, rgb, cv::COLOR_BGRA2RGB);
    rgb(cv::Rect(fits.x - to.x, fits.y - to.y, fits.width, fits.height)).copyTo(tile(fits));
    return tile;
}

} // namespace

cv::Mat probability(
    const SegmentationModel& selfie, const SegmentationModel& pose, const cv::Mat& bgra, const cv::Mat& mid)
{
    const cv::Mat found = proposal(selfie, bgra);
    // Each person the proposal shows, again through the pose model on a crop
    // around them; what no crop with a person covers is background, and a
    // photo in which no crop holds a person has no subject.
    const double toMid = static_cast<double>(mid.cols) / found.cols;
    const cv::Rect frame(0, 0, found.cols, found.rows);
    cv::Mat refined(found.size(), CV_32F, cv::Scalar::all(0));
    bool any = false;
    for (const auto& [crop, cutByFrame] : personCrops(found)) {
        const cv::Mat input
            = window(mid, cv::Rect2d(crop.x * toMid, crop.y * toMid, crop.width * toMid, crop.height * toMid), kTile);
        cv::Mat map(kTile, kTile, CV_32F);
        const float presence = pose.infer(input.ptr<uchar>(), map.ptr<float>());
        const double s = crop.width / kTile;
        const cv::Mat place = (cv::Mat_<double>(2, 3) << s, 0, crop.x, 0, s, crop.y);
        cv::Mat back;
        cv::warpAffine(map, back, place, found.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
        // The pose model's presence score misses people cut by the frame (a
        // close-up's half body); a large crop of a region at the photo's edge
        // whose map agrees with the proposal's shows a person all the same.
        const cv::Rect area = cv::Rect(crop) & frame;
        const cv::Mat mine = back(area) >= 0.5f, theirs = found(area) >= 0.5f;
        const double either = cv::countNonZero(mine | theirs);
        const double agreement = either > 0 ? cv::countNonZero(mine & theirs) / either : 0;
        const int shortSide = std::min(found.cols, found.rows);
        const bool large = crop.width >= kLargeCrop * shortSide;
        if (crop.width < kSmallestCrop * shortSide
            || (presence < kMinPresence && (!large || !cutByFrame || agreement < kMinAgreement)))
            continue;
        any = true;
        // Inside the crop the two networks' maps are averaged: the pose
        // model's alone leaves people thinner than they are, the tiles' alone
        // take busy background along. The pose model weighs more, so that
        // neither keeps anything on its own that the other does not see at all.
        cv::Mat both;
        cv::addWeighted(back(area), kPoseWeight, found(area), 1 - kPoseWeight, 0, both);
        both.copyTo(back(area));
        cv::max(refined, back, refined);
    }
    return any ? refined : cv::Mat(found.size(), CV_32F, cv::Scalar::all(0));
}

cv::Mat region(const cv::Mat& probability)
{
    cv::Mat on = probability >= 0.5f;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(on, labels, stats, centroids, 8, CV_32S);
    const double minArea = kMinRegionShare * static_cast<double>(probability.total());
    std::vector<uchar> keep(static_cast<size_t>(count), 0);
    for (int i = 1; i < count; ++i)
        keep[static_cast<size_t>(i)] = stats.at<int>(i, cv::CC_STAT_AREA) >= minArea ? 255 : 0;
    for (int y = 0; y < on.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* o = on.ptr<uchar>(y);
        for (int x = 0; x < on.cols; ++x)
            o[x] = keep[static_cast<size_t>(l[x])];
    }
    return on;
}

bool hasSubject(const cv::Mat& region)
{
    return cv::countNonZero(region) > 0;
}

void alpha(const cv::Mat& bgra, const cv::Mat& mid, const cv::Mat& region, cv::Mat& out)
{
    const int width = bgra.cols, height = bgra.rows;
    const cv::Size guideSize = mid.size();
    cv::Mat guide;
    cv::cvtColor(mid, guide, cv::COLOR_BGRA2GRAY);
    guide.convertTo(guide, CV_32F, 1.0 / 255);
    cv::Mat p;
    region.convertTo(p, CV_32F, 1.0 / 255);
    cv::resize(p, p, guideSize, 0, 0, cv::INTER_LINEAR);

    // The guided filter (He, Sun, Tang): per window, the mask as a linear
    // function of the photo's brightness, a * I + b.
    const int r = std::max(2, guideSize.width / 200);
    const cv::Size box(2 * r + 1, 2 * r + 1);
    cv::Mat meanI, meanP, corrIP, corrII;
    cv::boxFilter(guide, meanI, CV_32F, box, {-1, -1}, true, cv::BORDER_REPLICATE);
    cv::boxFilter(p, meanP, CV_32F, box, {-1, -1}, true, cv::BORDER_REPLICATE);
    cv::boxFilter(guide.mul(p), corrIP, CV_32F, box, {-1, -1}, true, cv::BORDER_REPLICATE);
    cv::boxFilter(guide.mul(guide), corrII, CV_32F, box, {-1, -1}, true, cv::BORDER_REPLICATE);
    cv::Mat varI = corrII - meanI.mul(meanI);
    cv::Mat a = (corrIP - meanI.mul(meanP)) / (varI + kGuideEps);
    cv::Mat b = meanP - a.mul(meanI);
    // Well inside the region solid, well outside clear, whatever the photo
    // shows there: the transition stays near the region's edge.
    cv::Mat on = p >= 0.5f;
    cv::Mat inner, outer;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_ELLIPSE, cv::Size(4 * r + 1, 4 * r + 1));
    cv::erode(on, inner, kernel);
    cv::dilate(on, outer, kernel);
    a.setTo(0, inner);
    b.setTo(1, inner);
    a.setTo(0, ~outer);
    b.setTo(0, ~outer);
    cv::Mat meanA, meanB;
    cv::boxFilter(a, meanA, CV_32F, box, {-1, -1}, true, cv::BORDER_REPLICATE);
    cv::boxFilter(b, meanB, CV_32F, box, {-1, -1}, true, cv::BORDER_REPLICATE);

    // The coefficients enlarged to the photo and applied to its own pixels,
    // row by row on every core, without a full-size copy of anything.
    const int gw = guideSize.width, gh = guideSize.height;
    std::vector<int> x0(static_cast<size_t>(width)), x1(static_cast<size_t>(width));
    std::vector<float> wx(static_cast<size_t>(width));
    for (int x = 0; x < width; ++x) {
        const float fx = std::clamp((x + 0.5f) * gw / width - 0.5f, 0.0f, gw - 1.0f);
        x0[static_cast<size_t>(x)] = static_cast<int>(fx);
        x1[static_cast<size_t>(x)] = std::min(x0[static_cast<size_t>(x)] + 1, gw - 1);
        wx[static_cast<size_t>(x)] = fx - static_cast<float>(x0[static_cast<size_t>(x)]);
    }
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        std::vector<float> rowA(static_cast<size_t>(gw)), rowB(static_cast<size_t>(gw));
        for (int y = rows.start; y < rows.end; ++y) {
            const float fy = std::clamp((y + 0.5f) * gh / height - 0.5f, 0.0f, gh - 1.0f);
            const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, gh - 1);
            const float wy = fy - static_cast<float>(y0);
            const float *a0 = meanA.ptr<float>(y0), *a1 = meanA.ptr<float>(y1);
            const float *b0 = meanB.ptr<float>(y0), *b1 = meanB.ptr<float>(y1);
            for (int x = 0; x < gw; ++x) {
                rowA[static_cast<size_t>(x)] = a0[x] + wy * (a1[x] - a0[x]);
                rowB[static_cast<size_t>(x)] = b0[x] + wy * (b1[x] - b0[x]);
            }
            const uchar* px = bgra.ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            for (int x = 0; x < width; ++x) {
                const auto i = static_cast<size_t>(x);
                const auto l = static_cast<size_t>(x0[i]), h = static_cast<size_t>(x1[i]);
                const float ca = rowA[l] + wx[i] * (rowA[h] - rowA[l]);
                const float cb = rowB[l] + wx[i] * (rowB[h] - rowB[l]);
                const float grey = (0.114f * px[4 * x] + 0.587f * px[4 * x + 1] + 0.299f * px[4 * x + 2]) / 255.0f;
                o[x] = static_cast<uchar>(std::lround(255.0f * smoothstep(ca * grey + cb)));
            }
        }
    });
}

} // namespace SubjectMatte
