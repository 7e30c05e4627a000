#include "compositing/SubjectMatte.h"

#include "compositing/ColourCounts.h"
#include "compositing/PersonDetector.h"
#include "compositing/SubjectBeside.h"
#include "compositing/SubjectBody.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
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
// The square crop around a person the detector found, against the larger
// side of the person's box.
constexpr double kCropMargin = 1.4;
// The detector's score from which a box is a person.
constexpr float kMinPersonScore = 0.3f;
// Inside a person's crop, the pose model's share of the mean of the two
// maps: above one half, so that what the tiles alone see is not kept.
constexpr double kPoseWeight = 0.6;
// A close-up: the whole photo's one view (squeezed into the network's
// square, as the network was trained on selfies) shows one subject at
// least this tall and covering this share of the frame, but not so much of
// it that the view took the background along.
constexpr double kCloseUpHeight = 0.6;
constexpr double kCloseUpShare = 0.15, kCloseUpMaxShare = 0.6;
// The share of that subject within the people's boxes (a little enlarged).
constexpr double kCloseUpInBoxes = 0.6;
constexpr double kCloseUpBoxMargin = 0.1;
// The finer steps work on a copy with this long side.
constexpr int kGuideLong = 1536;

// Whether component `i` of `stats` (from connectedComponentsWithStats on a
// map of `size`) touches the map's edge.
bool atFrame(const cv::Mat& stats, int i, cv::Size size)
{
    const int x = stats.at<int>(i, cv::CC_STAT_LEFT), y = stats.at<int>(i, cv::CC_STAT_TOP);
    return x == 0 || y == 0 || x + stats.at<int>(i, cv::CC_STAT_WIDTH) == size.width
        || y + stats.at<int>(i, cv::CC_STAT_HEIGHT) == size.height;
}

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

// The network's maps (and presence scores) of square inputs of side kTile,
// RGB, all run at once: each pass is small, so the passes rather than the
// layers of one pass share the cores.
struct Maps {
    std::vector<cv::Mat> maps;
    std::vector<float> presence;
    // The pose model's body points of each input (none of the selfie network's).
    std::vector<std::array<SegmentationModel::Landmark, SegmentationModel::kLandmarks>> landmarks;
};

// `job(k)` for every k below `count`, on as many threads as OpenCV uses,
// none of them inside an OpenCV parallel loop: OpenCV runs a loop nested in
// another on one core, so a network's passes inside such a loop ran their
// layers on one core each, and with two copies of each network the other
// cores stayed idle while the passes queued for the copies. On threads of
// their own, a pass that finds the cores idle spreads its layers over them.
// The first failure is thrown again here once every thread has ended.
void atOnce(int count, const std::function<void(size_t)>& job)
{
    std::atomic<int> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    const auto work = [&] {
        for (int k = next++; k < count; k = next++) {
            try {
                job(static_cast<size_t>(k));
            } catch (...) {
                const std::lock_guard lock(failureMutex);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    {
        std::vector<std::jthread> threads;
        for (int i = 1; i < std::min(count, cv::getNumThreads()); ++i)
            threads.emplace_back(work);
        work();
    }
    if (failure)
        std::rethrow_exception(failure);
}

// `job(k)` for every k below `count`, spread over OpenCV's threads, each
// on one: OpenCV's own work inside a job then runs on that one core.
void eachOnACore(size_t count, const std::function<void(size_t)>& job)
{
    cv::parallel_for_(cv::Range(0, static_cast<int>(count)), [&](const cv::Range& range) {
        for (auto k = static_cast<size_t>(range.start); k < static_cast<size_t>(range.end); ++k)
            job(k);
    });
}

// Each input through its own network.
Maps inferAll(const std::vector<const SegmentationModel*>& models, const std::vector<cv::Mat>& inputs)
{
    Maps out{std::vector<cv::Mat>(inputs.size()), std::vector<float>(inputs.size(), 0.0f),
        std::vector<std::array<SegmentationModel::Landmark, SegmentationModel::kLandmarks>>(inputs.size())};
    // Each network's inputs in turn: in the order given, every thread
    // waited for a copy of the first network while the second's stayed idle.
    std::vector<const SegmentationModel*> networks;
    std::vector<std::vector<size_t>> of;
    for (size_t i = 0; i < inputs.size(); ++i) {
        const auto k = static_cast<size_t>(std::ranges::find(networks, models[i]) - networks.begin());
        if (k == networks.size()) {
            networks.push_back(models[i]);
            of.emplace_back();
        }
        of[k].push_back(i);
    }
    std::vector<size_t> order;
    for (size_t turn = 0; order.size() < inputs.size(); ++turn)
        for (const std::vector<size_t>& inputsOf : of)
            if (turn < inputsOf.size())
                order.push_back(inputsOf[turn]);
    atOnce(static_cast<int>(inputs.size()), [&](size_t turn) {
        const size_t i = order[turn];
        out.maps[i].create(kTile, kTile, CV_32F);
        out.presence[i] = models[i]->infer(inputs[i].ptr<uchar>(), out.maps[i].ptr<float>(), out.landmarks[i].data());
    });
    return out;
}

// Where the square tiles of an image of `size` start.
std::vector<cv::Point> tileOrigins(cv::Size size)
{
    std::vector<cv::Point> at;
    for (int y0 : starts(size.height))
        for (int x0 : starts(size.width))
            at.emplace_back(x0, y0);
    return at;
}

// The tiles' maps blended into one map of `size`.
cv::Mat blended(cv::Size size, const std::vector<cv::Point>& at, const std::vector<cv::Mat>& maps)
{
    cv::Mat sum(size, CV_32F, cv::Scalar::all(0));
    cv::Mat weights(size, CV_32F, cv::Scalar::all(0));
    for (size_t k = 0; k < at.size(); ++k) {
        const int x0 = at[k].x, y0 = at[k].y;
        const std::vector<float> wy = ramp(y0 == 0, y0 + kTile >= size.height);
        const std::vector<float> wx = ramp(x0 == 0, x0 + kTile >= size.width);
        for (int y = 0; y < kTile; ++y) {
            const float* p = maps[k].ptr<float>(y);
            float* s = sum.ptr<float>(y0 + y) + x0;
            float* w = weights.ptr<float>(y0 + y) + x0;
            for (int x = 0; x < kTile; ++x) {
                const float weight = wx[static_cast<size_t>(x)] * wy[static_cast<size_t>(y)];
                s[x] += weight * p[x];
                w[x] += weight;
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

} // namespace

cv::Mat midCopy(const cv::Mat& bgra)
{
    return copyWithLongSide(bgra, kGuideLong);
}

cv::Mat copyWithLongSide(const cv::Mat& bgra, int longSide)
{
    const double g = std::min(1.0, static_cast<double>(longSide) / std::max(bgra.cols, bgra.rows));
    if (g >= 1.0)
        return bgra;
    return shrink(bgra,
        cv::Size(std::max(1, static_cast<int>(std::lround(bgra.cols * g))),
            std::max(1, static_cast<int>(std::lround(bgra.rows * g)))));
}

namespace {

// The selfie network's two views of the photo (CV_32F, 0..1, at the same
// size, smaller than the photo, its aspect the photo's).
struct Views {
    // Where people might be: the network on square tiles of `mid` (the photo
    // is never squeezed into one square), at two scales, so that a person
    // standing in a group is as wide in the network's input as a single
    // portrait's subject is.
    cv::Mat tiles;
    // The whole photo squeezed into the network's square input, as the
    // network was trained: it sees a close-up's subject whole.
    cv::Mat whole;
};

// The network's inputs for the views: the coarse tiles, the fine tiles (none
// in a photo too small for them), the whole photo squeezed.
struct ViewInputs {
    cv::Size coarseSize, fineSize;
    std::vector<cv::Point> coarseAt, fineAt;
    std::vector<cv::Mat> inputs;
};

// `in`'s places for `mid`; its inputs made by the jobs added to `shrinks`
// (which fill `in`: it outlives them).
void viewInputs(const cv::Mat& mid, ViewInputs& in, std::vector<std::function<void()>>& shrinks)
{
    const cv::Size photo = mid.size();
    const bool fineToo = std::min(photo.width, photo.height) >= kFineShort;
    in.coarseSize = withShortSide(photo, kTile);
    in.fineSize = fineToo ? withShortSide(photo, kFineShort) : in.coarseSize;
    in.coarseAt = tileOrigins(in.coarseSize);
    if (fineToo)
        in.fineAt = tileOrigins(in.fineSize);
    in.inputs.resize(in.coarseAt.size() + in.fineAt.size() + 1);
    const auto tilesOf = [&mid, &in](cv::Size size, const std::vector<cv::Point>& at, size_t first) {
        return [&mid, &in, size, &at, first] {
            const cv::Mat rgb = rgbAt(mid, size);
            for (size_t k = 0; k < at.size(); ++k)
                in.inputs[first + k] = rgb(cv::Rect(at[k].x, at[k].y, kTile, kTile)).clone();
        };
    };
    shrinks.push_back(tilesOf(in.coarseSize, in.coarseAt, 0));
    if (fineToo)
        shrinks.push_back(tilesOf(in.fineSize, in.fineAt, in.coarseAt.size()));
    shrinks.push_back([&mid, &in] { in.inputs.back() = rgbAt(mid, cv::Size(kTile, kTile)); });
}

// The views from the network's maps of `in`'s inputs, in their order.
Views viewsFrom(const ViewInputs& in, const std::vector<cv::Mat>& maps)
{
    const auto firstFine = maps.begin() + static_cast<std::ptrdiff_t>(in.coarseAt.size());
    Views v;
    v.tiles = blended(in.coarseSize, in.coarseAt, std::vector<cv::Mat>(maps.begin(), firstFine));
    if (!in.fineAt.empty()) {
        cv::resize(v.tiles, v.tiles, in.fineSize, 0, 0, cv::INTER_LINEAR);
        cv::max(v.tiles, blended(in.fineSize, in.fineAt, std::vector<cv::Mat>(firstFine, maps.end() - 1)), v.tiles);
    }
    cv::resize(maps.back(), v.whole, in.fineSize, 0, 0, cv::INTER_LINEAR);
    return v;
}

// Whether the whole-photo view shows a close-up of one subject, and that
// subject is a person: most of it within the people's boxes (`boxes`, in the
// view's pixels). A large animal or object seen with a person beside it is
// no close-up of the person.
bool isCloseUp(const cv::Mat& whole, const std::vector<cv::Rect>& boxes)
{
    const cv::Mat on = whole >= 0.5f;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(on, labels, stats, centroids, 8, CV_32S);
    int largest = 0;
    for (int i = 1; i < count; ++i)
        if (largest == 0 || stats.at<int>(i, cv::CC_STAT_AREA) > stats.at<int>(largest, cv::CC_STAT_AREA))
            largest = i;
    if (largest == 0)
        return false;
    const int area = stats.at<int>(largest, cv::CC_STAT_AREA);
    const double share = area / static_cast<double>(whole.total());
    if (stats.at<int>(largest, cv::CC_STAT_HEIGHT) < kCloseUpHeight * whole.rows || share < kCloseUpShare
        || share > kCloseUpMaxShare)
        return false;
    cv::Mat inBoxes = cv::Mat::zeros(whole.size(), CV_8U);
    for (const cv::Rect& box : boxes)
        inBoxes(box & cv::Rect(0, 0, whole.cols, whole.rows)).setTo(255);
    return cv::countNonZero((labels == largest) & inBoxes) >= kCloseUpInBoxes * area;
}

// The detector's inputs for `mid`: the whole photo (a close-up's subject, a
// tall group) and three squares of the photo's short side, at either end and
// in the middle (a person of a wide group is then as large in the input as
// the detector sees people best, and each person is whole in one of them).
struct DetectorInput {
    cv::Mat rgb;
    double scale; // input pixels per pixel of mid
    cv::Point2d origin; // in mid
};

// `inputs` for `mid`: their places, their pixels made by the jobs added to
// `shrinks` (which fill `inputs`: it outlives them).
void detectorInputs(const cv::Mat& mid, std::vector<DetectorInput>& inputs, std::vector<std::function<void()>>& shrinks)
{
    constexpr int n = PersonDetector::kSize;
    const double whole = static_cast<double>(n) / std::max(mid.cols, mid.rows);
    shrinks.push_back([&mid, &inputs, whole] {
        cv::Mat letterbox(n, n, CV_8UC3, cv::Scalar::all(0));
        const cv::Mat small = rgbAt(mid,
            cv::Size(std::max(1, static_cast<int>(std::lround(mid.cols * whole))),
                std::max(1, static_cast<int>(std::lround(mid.rows * whole)))));
        small.copyTo(letterbox(cv::Rect(0, 0, small.cols, small.rows)));
        inputs.front().rgb = letterbox;
    });
    inputs.push_back({cv::Mat(), whole, {0, 0}});
    const int side = std::min(mid.cols, mid.rows);
    if (std::max(mid.cols, mid.rows) > side)
        for (const int at : {0, (std::max(mid.cols, mid.rows) - side) / 2, std::max(mid.cols, mid.rows) - side}) {
            const cv::Rect square = mid.cols > mid.rows ? cv::Rect(at, 0, side, side) : cv::Rect(0, at, side, side);
            shrinks.push_back(
                [&mid, &inputs, k = inputs.size(), square] { inputs[k].rgb = rgbAt(mid(square), cv::Size(n, n)); });
            inputs.push_back({cv::Mat(), static_cast<double>(n) / side, square.tl()});
        }
}

// Every box found in each of `inputs`, in mid's pixels (one person may have several).
std::vector<PersonDetector::Person> peopleFrom(
    const std::vector<DetectorInput>& inputs, const std::vector<std::vector<PersonDetector::Person>>& found)
{
    std::vector<PersonDetector::Person> all;
    for (size_t k = 0; k < inputs.size(); ++k)
        for (PersonDetector::Person p : found[k]) {
            const auto s = static_cast<float>(1.0 / inputs[k].scale);
            const auto ox = static_cast<float>(inputs[k].origin.x), oy = static_cast<float>(inputs[k].origin.y);
            all.push_back({p.x0 * s + ox, p.y0 * s + oy, p.x1 * s + ox, p.y1 * s + oy, p.score});
        }
    return all;
}

// A square window of `mid` as an RGB input of side n. Where the window
// reaches beyond the photo's edges the photo is mirrored at them: a person
// cut by the frame then goes on past it as a body would, where black would
// draw a hard edge through them that the pose model takes for their outline
// (it then drops a strip along the frame and looks for the rest of the person
// in the background beside them). Black there with `mirrorBeyond` false.
cv::Mat window(const cv::Mat& mid, const cv::Rect2d& square, int n, bool mirrorBeyond = true)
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
    if ((fits.width == n && fits.height == n) || !mirrorBeyond)
        return tile;
    // Isolated: the border mirrors the part, not the black around it in `tile`.
    cv::Mat mirrored;
    cv::copyMakeBorder(tile(fits), mirrored, fits.y, n - fits.br().y, fits.x, n - fits.br().x,
        cv::BORDER_REFLECT | cv::BORDER_ISOLATED);
    return mirrored;
}

// A picture inside the photo (a portrait pasted onto a backdrop, a print held
// up to the camera) has straight sides of its own. The pose model takes a
// strip of the picture's own background between the person and its side for
// the person (the demo's flag beside the astronaut's arm, whose red is that of
// her suit's shadowed folds); mirrored at the picture's sides as at the
// photo's frame, the crop shows no such strip, and nothing beyond them is
// kept. A side is a column of pixels across which the colour steps along most
// of the person's box, in the box's outer quarter (the detector's box reaches
// past the picture's side onto what lies beyond). Not its top and bottom:
// mirrored there, the pose model lost a part of the demo's sleeve that the
// picture's bottom cuts.
constexpr int kPictureStep = 40;
constexpr double kPictureSideRun = 0.6;
// Beyond a side, the share of the tiles that may see a person there.
constexpr double kNobodyShare = 0.002;

// The columns of `mid` that a person in it belongs to: the photo's, or a
// picture's inside it.
std::pair<int, int> pictureAround(const cv::Mat& mid, const cv::Mat& tiles, const PersonDetector::Person& p)
{
    const int x0 = std::max(1, static_cast<int>(std::floor(p.x0))),
              x1 = std::min(mid.cols - 2, static_cast<int>(std::ceil(p.x1)));
    const int y0 = std::max(0, static_cast<int>(std::floor(p.y0))),
              y1 = std::min(mid.rows, static_cast<int>(std::ceil(p.y1)));
    const auto steps = [&](int x) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            const uchar *a = mid.ptr<uchar>(y) + 4 * (x - 1), *b = a + 8;
            n += std::abs(a[0] - b[0]) >= kPictureStep || std::abs(a[1] - b[1]) >= kPictureStep
                || std::abs(a[2] - b[2]) >= kPictureStep;
        }
        return n >= kPictureSideRun * (p.y1 - p.y0);
    };
    const int quarter = (x1 - x0) / 4;
    // A straight edge with a part of a person beyond it (a hand reaching past
    // a wall's panel) is no side that the person ends at: the tiles, which
    // see the photo as it is, see nobody in the quarter's width beyond it.
    const double toTiles = static_cast<double>(tiles.cols) / mid.cols;
    const auto nobodyBetween = [&](int from, int to) {
        const cv::Rect band = cv::Rect(cv::Point(static_cast<int>(from * toTiles), static_cast<int>(y0 * toTiles)),
                                  cv::Point(static_cast<int>(to * toTiles), static_cast<int>(y1 * toTiles)))
            & cv::Rect(0, 0, tiles.cols, tiles.rows);
        return band.empty() || cv::countNonZero(tiles(band) >= 0.5f) <= kNobodyShare * band.area();
    };
    // Two pixels of the tiles' size off the edge: the tiles blur it.
    const int margin = static_cast<int>(std::ceil(2 / toTiles));
    int left = 0, right = mid.cols;
    for (int x = x0 + quarter; x >= x0; --x)
        if (steps(x)) {
            if (nobodyBetween(x - quarter, x - margin))
                left = x + 1;
            break;
        }
    for (int x = x1 - quarter; x <= x1; ++x)
        if (steps(x)) {
            if (nobodyBetween(x + margin, x + quarter))
                right = x;
            break;
        }
    // A box too narrow for both sides to lie apart: the photo.
    if (right - left < 2)
        return {0, mid.cols};
    return {left, right};
}

// Beside a picture's side the selfie network's views still keep tongues of
// the picture's own background where the pose model is unsure (the flag's
// white stripe at the astronaut's elbow). There the decided part is opened by
// a disc of this share of the box's height: what is narrower than the disc
// goes, the body's outline stays.
constexpr double kPictureSideOpening = 0.06;

// `map` with its decided part opened in the band between each side of the
// picture that `box` (both in the map's pixels) reaches past and the box's
// outer quarter.
void openBesidePictureSides(cv::Mat& map, const cv::Rect& box, std::pair<int, int> sides)
{
    const cv::Rect frame(0, 0, map.cols, map.rows);
    const int r = std::max(1, static_cast<int>(std::lround(kPictureSideOpening * box.height)));
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * r + 1, 2 * r + 1});
    const auto open = [&](int x0, int x1) {
        const cv::Rect band = cv::Rect(cv::Point(x0, box.y), cv::Point(x1, box.br().y)) & frame;
        if (band.empty())
            return;
        // The opening sees the decided part around the band too.
        const cv::Rect around(band.x - 2 * r, band.y - 2 * r, band.width + 4 * r, band.height + 4 * r);
        const cv::Rect seen = around & frame;
        const cv::Mat on = map(seen) >= 0.5f;
        cv::Mat opened;
        cv::morphologyEx(on, opened, cv::MORPH_OPEN, disc);
        cv::Mat dropped = on & ~opened;
        const cv::Rect inBand(band.tl() - seen.tl(), band.size());
        cv::Mat outside = cv::Mat::ones(seen.size(), CV_8U);
        outside(inBand).setTo(0);
        dropped.setTo(0, outside);
        map(seen).setTo(0, dropped);
    };
    const int quarter = box.width / 4;
    if (sides.first > 0)
        open(sides.first, std::max(sides.first, box.x + quarter));
    if (sides.second < map.cols)
        open(std::min(sides.second, box.br().x - quarter), sides.second);
}

} // namespace

namespace {

// A box the pose model does not see a person in (a big animal, a person and
// the animal behind them in one box) while it holds a smaller box the
// detector also gave, in which the pose model is sure of a person: that
// person is who is there.
constexpr float kNoPerson = 0.1f, kSurePerson = 0.8f;
// The smaller box: mostly inside the large one and at most this share of it.
constexpr double kHeldShare = 0.6;

struct Crops {
    cv::Mat refined; // at the views' size
    std::vector<float> presence; // per person, the larger of the pose model's two views
    std::vector<SubjectBody::Body> bodies; // per person, at the views' size
};

// Whether the frame cuts the box of `p` in `frame`'s pixels: the pose model
// then draws the body's missing part into the crop all the same.
constexpr double kFrameCut = 0.005;
bool cutByFrame(const PersonDetector::Person& p, cv::Size frame)
{
    const double mx = kFrameCut * frame.width, my = kFrameCut * frame.height;
    return p.x0 <= mx || p.y0 <= my || p.x1 >= frame.width - mx || p.y1 >= frame.height - my;
}

// A person the frame cuts below (a portrait that ends at the chest or the
// waist) goes on past it. The pose model draws a whole body at the scale it
// learnt into any crop, so in a crop of what the frame shows its shoulders
// land on the head and no body reaches what hangs from the real one (a tank
// on the back, a bag). Its points come from a crop as large as the whole body
// would be instead, black beyond the frame as a camera's frame cuts a body
// (mirrored there, the model takes the reflection for more of the body), and
// all of them count: the model places the body going on past the frame. The
// body's length is at least what the frame shows of it and at least this
// many times the box's width: a person is about four times as tall as their
// shoulders are wide, and the box holds the shoulders and what they carry.
constexpr double kLengthPerWidth = 4.0;
// The whole body's square against its length.
constexpr double kBodyCropMargin = 1.25;
// Of the crop of what the frame shows, the pose model's map leaves out what
// lies far from the small body it draws there (a tank on the back); its map
// of the whole body's square sees the body at the scale it learnt. The two
// maps' mean is the pose model's where that square is from the first to the
// second of these many times as large as the crop: smaller, the crop holds
// the whole body already and the coarser map only spreads its outline onto
// the ground between people; larger, the person is small in it, its map is
// coarse and takes the ground along (a head and shoulders before leaves).
constexpr double kBodyMapMinRatio = 1.5, kBodyMapMaxRatio = 1.9;
// Cut below: the box ends in the frame's last tenth and the whole photo's
// view sees the subject reach the frame's bottom under this share of it (the
// detector's box stops short of the frame where a body goes on).
constexpr double kCutBelowBox = 0.9;
constexpr double kCutBelowShare = 0.2;

bool cutBelow(const PersonDetector::Person& p, const cv::Mat& whole, double toViews)
{
    if (p.y1 * toViews < kCutBelowBox * whole.rows)
        return false;
    const int x0 = std::clamp(static_cast<int>(std::floor(p.x0 * toViews)), 0, whole.cols),
              x1 = std::clamp(static_cast<int>(std::ceil(p.x1 * toViews)), 0, whole.cols);
    return x1 > x0
        && cv::countNonZero(whole.row(whole.rows - 1).colRange(x0, x1) >= 0.5f) >= kCutBelowShare * (x1 - x0);
}

// The square that the whole body of `p`, cut below, would fill.
cv::Rect2d wholeBodySquare(const PersonDetector::Person& p)
{
    const double length = std::max<double>(p.y1 - p.y0, kLengthPerWidth * (p.x1 - p.x0));
    const double side = kBodyCropMargin * length;
    return {(p.x0 + p.x1 - side) / 2, p.y0 - (side - length) / 2, side, side};
}

// Each person again through the pose model, on a square crop around their
// box: it segments the one person it is centred on, not the leaves or the
// animal beside them.
Crops cropped(const SegmentationModel& selfie, const SegmentationModel& pose, const cv::Mat& mid, const Views& seen,
    const std::vector<PersonDetector::Person>& found, bool closeUp)
{
    const cv::Mat& tiles = seen.tiles;
    const double toViews = static_cast<double>(tiles.cols) / mid.cols;
    std::vector<cv::Rect2d> crops(found.size());
    std::vector<std::pair<int, int>> sides(found.size());
    std::vector<cv::Mat> inputs(found.size());
    // The whole-body squares of the people the frame cuts below, by person.
    std::vector<cv::Rect2d> bodySquares(found.size());
    std::vector<cv::Mat> bodyInputs(found.size());
    // Each person's crop on a core of its own (one after the other, their
    // shrinks and the search for a picture's sides took 50 ms for eight).
    eachOnACore(found.size(), [&](size_t k) {
        const PersonDetector::Person& p = found[k];
        const double side = kCropMargin * std::max(p.x1 - p.x0, p.y1 - p.y0);
        const cv::Rect2d square((p.x0 + p.x1 - side) / 2, (p.y0 + p.y1 - side) / 2, side, side);
        const auto [left, right] = pictureAround(mid, tiles, p);
        const cv::Rect2d inPicture(square.x - left, square.y, side, side);
        inputs[k] = window(mid.colRange(left, right), inPicture, kTile);
        sides[k] = {static_cast<int>(std::floor(left * toViews)), static_cast<int>(std::ceil(right * toViews))};
        crops[k] = {square.x * toViews, square.y * toViews, side * toViews, side * toViews};
        if (cutBelow(p, seen.whole, toViews)) {
            const cv::Rect2d body = wholeBodySquare(p);
            bodyInputs[k]
                = window(mid.colRange(left, right), {body.x - left, body.y, body.width, body.height}, kTile, false);
            bodySquares[k] = {body.x * toViews, body.y * toViews, body.width * toViews, body.height * toViews};
        }
    });
    // Each crop is also seen mirrored left to right by the pose model, and
    // outside a close-up (where the selfie network's two views already see
    // the subject whole) by the selfie network at the person's own size: the
    // pose model's map of a person changes with the way they face (of a tank
    // on the back it keeps more in one of the two), and it leaves out what is
    // not body, which the selfie network keeps.
    const size_t n = inputs.size();
    for (size_t k = 0; k < n; ++k) {
        cv::Mat mirrored;
        cv::flip(inputs[k], mirrored, 1);
        inputs.push_back(mirrored);
    }
    std::vector<const SegmentationModel*> models(2 * n, &pose);
    if (!closeUp) {
        for (size_t k = 0; k < n; ++k)
            inputs.push_back(inputs[k]);
        models.resize(3 * n, &selfie);
    }
    // The whole-body crops and their mirrors, after the rest.
    std::vector<std::optional<size_t>> bodyAt(n);
    for (size_t k = 0; k < n; ++k)
        if (!bodyInputs[k].empty()) {
            bodyAt[k] = inputs.size();
            inputs.push_back(bodyInputs[k]);
            cv::Mat mirrored;
            cv::flip(bodyInputs[k], mirrored, 1);
            inputs.push_back(mirrored);
            models.push_back(&pose);
            models.push_back(&pose);
        }
    const Maps out = inferAll(models, inputs);
    Crops result{cv::Mat(tiles.size(), CV_32F, cv::Scalar::all(0)), std::vector<float>(n), {}};
    for (size_t k = 0; k < n; ++k) {
        result.bodies.push_back(bodyAt[k] ? SubjectBody::joined(out.landmarks[*bodyAt[k]].data(),
                                    out.landmarks[*bodyAt[k] + 1].data(), bodySquares[k], true)
                                          : SubjectBody::joined(out.landmarks[k].data(), out.landmarks[n + k].data(),
                                              crops[k], !closeUp && !cutByFrame(found[k], mid.size())));
        result.bodies.back().pastFrame = bodyAt[k].has_value();
    }
    cv::Mat& refined = result.refined;
    const cv::Rect frame(0, 0, tiles.cols, tiles.rows);
    // The map of person k placed back at the views' size, mixed with the
    // selfie network's inside the crop (none where the crop lies outside).
    const auto placedBack = [&](size_t k) -> cv::Mat {
        const cv::Rect2d& crop = crops[k];
        // `map` of the input whose square is `from` (in the views' pixels).
        const auto placed = [&](const cv::Mat& map, const cv::Rect2d& from) {
            const double s = from.width / kTile;
            const cv::Mat place = (cv::Mat_<double>(2, 3) << s, 0, from.x, 0, s, from.y);
            cv::Mat back;
            cv::warpAffine(map, back, place, tiles.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, 0);
            // Nothing of the person beyond the sides of the picture they are in.
            back.colRange(0, std::clamp(sides[k].first, 0, back.cols)).setTo(0);
            back.colRange(std::clamp(sides[k].second, 0, back.cols), back.cols).setTo(0);
            return back;
        };
        cv::Mat unmirrored;
        cv::flip(out.maps[n + k], unmirrored, 1);
        cv::Mat back = placed(0.5 * (out.maps[k] + unmirrored), crop);
        const double larger = bodySquares[k].width / crop.width;
        if (bodyAt[k] && larger >= kBodyMapMinRatio && larger <= kBodyMapMaxRatio) {
            cv::flip(out.maps[*bodyAt[k] + 1], unmirrored, 1);
            back = 0.5 * (back + placed(0.5 * (out.maps[*bodyAt[k]] + unmirrored), bodySquares[k]));
        }
        if (closeUp)
            return back;
        const cv::Rect area = cv::Rect(crop) & frame;
        if (area.empty())
            return cv::Mat();
        // Inside the crop the pose model's map and the selfie network's
        // (the mean of the tiles' and the crop's own) are averaged: the pose
        // model's alone leaves people thinner than they are, the selfie
        // network's alone takes busy background along. The pose model weighs
        // more, so that neither keeps anything on its own that the other does
        // not see at all. Of the selfie network's two views the mean, not the
        // larger: each takes other patches of busy background for a part of
        // the person (a leaf beside a back, a cup's rim between two people),
        // seldom the same.
        cv::Mat seenBySelfie;
        cv::addWeighted(tiles(area), 0.5, placed(out.maps[2 * n + k], crop)(area), 0.5, 0, seenBySelfie);
        cv::Mat both;
        cv::addWeighted(back(area), kPoseWeight, seenBySelfie, 1 - kPoseWeight, 0, both);
        both.copyTo(back(area));
        return back;
    };
    // Each person's map placed back on every core, then joined by the
    // larger value, which is the same in any order.
    std::vector<cv::Mat> backs(n);
    eachOnACore(n, [&](size_t k) { backs[k] = placedBack(k); });
    for (size_t k = 0; k < n; ++k) {
        result.presence[k] = std::max(out.presence[k], out.presence[n + k]);
        if (!backs[k].empty())
            cv::max(refined, backs[k], refined);
    }
    if (closeUp) {
        // A close-up's subject fills the frame as the selfie network expects
        // it to; the tiles then see parts of it as large as whole people and
        // take busy background along, and each view misses some of a body
        // that the frame cuts. The subject is where the three views together
        // see it: their mean, so that a part of the body the frame cuts that
        // one view is sure of and the others half see stays, where their
        // median dropped it. The pose model sees the crop mirrored too, as
        // outside a close-up.
        refined = (seen.whole + tiles + refined) / 3;
    }
    for (size_t k = 0; k < n; ++k) {
        const PersonDetector::Person& p = found[k];
        const cv::Rect box(
            cv::Point(static_cast<int>(std::floor(p.x0 * toViews)), static_cast<int>(std::floor(p.y0 * toViews))),
            cv::Point(static_cast<int>(std::ceil(p.x1 * toViews)), static_cast<int>(std::ceil(p.y1 * toViews))));
        openBesidePictureSides(refined, box, sides[k]);
    }
    return result;
}

float areaOf(const PersonDetector::Person& p)
{
    return std::max(0.0f, p.x1 - p.x0) * std::max(0.0f, p.y1 - p.y0);
}

// The share of `inner` that lies inside `outer`.
float insideShare(const PersonDetector::Person& inner, const PersonDetector::Person& outer)
{
    const float w = std::max(0.0f, std::min(inner.x1, outer.x1) - std::max(inner.x0, outer.x0));
    const float h = std::max(0.0f, std::min(inner.y1, outer.y1) - std::max(inner.y0, outer.y0));
    return w * h / std::max(1e-6f, areaOf(inner));
}

// The boxes of `all` that the merge gave up to `box`: mostly inside it and
// clearly smaller, each once, the best first.
std::vector<PersonDetector::Person> heldIn(
    const PersonDetector::Person& box, const std::vector<PersonDetector::Person>& all)
{
    std::vector<PersonDetector::Person> held;
    for (const PersonDetector::Person& p : all)
        if (insideShare(p, box) > 0.8f && areaOf(p) <= kHeldShare * areaOf(box))
            held.push_back(p);
    return PersonDetector::merged(std::move(held));
}

// The views each see parts of a body only half: in a close-up what the frame
// cuts (the arm and glove along its bottom under a tank), in a group the dark
// tanks on backs, so that their mean stays below one half there; the
// background beside them they half see too. The half-sure part joined to the
// sure one is kept where its colours are the person's: more often among the
// colours of what the map is sure is the person than among those of what it
// is sure is background near the people (see ColourCounts).
constexpr float kSurePart = 0.8f;
// The people's boxes, enlarged by this share of their size, bound the growth
// and the background's colours.
constexpr double kGrowthBoxMargin = 0.1;

struct Growth {
    float halfSure; // from here the map's pixels may join
    float sureBackground; // up to here the background's colours are learnt
    double depth; // the farthest a pixel may lie from the sure part, of the map's short side (0: no limit)
    // Below this the decided part's pixels whose colours are far more often
    // the background's than the person's are background (0: none are).
    float peelBelow;
};
// Far more often: this many times.
constexpr double kPeelRatio = 4.0;
// A close-up's subject fills the frame: what the frame cuts of it may be as
// large as the rest.
constexpr Growth kCloseUpGrowth{0.3f, 0.15f, 0.0, 0.0f};
// Beside people standing in a scene lie animals and objects that the views
// half see as well: only what the views are surer of, from colours learnt
// from more of the background around them, and only next to the sure part
// (what hangs from a body), never across a large animal behind them. And
// the background between people and beside them that the views take for a
// part of them (the leaves between a head and its tank, a cup between two
// people) goes where they are not sure and its colours are the background's.
constexpr Growth kSceneGrowth{0.35f, 0.3f, 0.024, 0.7f};

// What the growth joins next to the sure part is a thing hanging from the
// body (a tank on a back) where the views' half-sure part ends at its
// outline or at colours that are not the person's. A part of the growth
// that its depth stopped instead anywhere on its border (more of the
// person's colours that the views half see beyond it) may be a part of
// something larger: followed as far as those colours go, if it then leaves
// the people's boxes (a helmet held before a person, half of it in the box)
// it is no part of the person and none of it is joined, since a part of it
// would be a partial cut. Otherwise it is kept as the depth left it
// (followed further inside the boxes it went through a large animal behind a
// person). Not only where the depth stopped it on much of its border: how
// much of a helmet's rim lies along the body changes with the light on it.
// Leaving the boxes: this share of what it goes on through lies outside them.
constexpr double kOutsideShare = 0.1;

// A blob of background that every view is sure of beside a person standing in
// a scene (the rim of a cup beside a walker's legs, which the pose model takes
// for a part of the stride): reached from outside the decided part through pixels whose
// colours are more than this many times as often the background's near the
// people as the person's, and at least as large as a region may be.
constexpr double kBlobRatio = 2.0;
// Dark colours say nothing of whose they are (the shadows of folds, tanks and
// boots against dark ground): they are never peeled so.
constexpr int kBlobDarkest = 96;
// Pixels of the map kept between a blob and what stays.
constexpr int kBlobMargin = 1;

// `map` with the blobs of background `backgroundColour` finds at the outline
// of its decided part cleared; their pixels leave the decided part's `queue`
// and `steps`.
void peelBackgroundBlobs(cv::Mat& map, const cv::Mat& bgr, std::vector<int>& steps, std::vector<int>& queue,
    const std::function<bool(int)>& backgroundColour)
{
    const int w = map.cols, h = map.rows;
    const auto peelable = [&](int i) {
        const cv::Vec3b c = bgr.at<cv::Vec3b>(i / w, i % w);
        return std::max({c[0], c[1], c[2]}) >= kBlobDarkest && backgroundColour(i);
    };
    cv::Mat blob = cv::Mat::zeros(map.size(), CV_8U);
    std::vector<int> peel;
    for (const int i : queue) {
        const int x = i % w;
        for (const int j : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, i - w, i + w < w * h ? i + w : -1})
            if (j >= 0 && steps[static_cast<size_t>(j)] == 0) {
                if (peelable(i)) {
                    blob.data[i] = 255;
                    peel.push_back(i);
                }
                break;
            }
    }
    for (size_t q = 0; q < peel.size(); ++q) {
        const int i = peel[q];
        const int x = i % w;
        for (const int j : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, i - w, i + w < w * h ? i + w : -1})
            if (j >= 0 && !blob.data[j] && steps[static_cast<size_t>(j)] > 0 && peelable(j)) {
                blob.data[j] = 255;
                peel.push_back(j);
            }
    }
    if (peel.empty())
        return;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(blob, labels, stats, centroids, 4, CV_32S);
    const double minArea = kMinRegionShare * static_cast<double>(map.total());
    std::vector<bool> large(static_cast<size_t>(count), false);
    for (int c = 1; c < count; ++c)
        large[static_cast<size_t>(c)] = stats.at<int>(c, cv::CC_STAT_AREA) >= minArea;
    std::erase_if(peel, [&](int i) { return !large[static_cast<size_t>(labels.ptr<int>(i / w)[i % w])]; });
    // The pixels next to what stays are left for the edge to decide: the
    // rim of a leg is as light as the cup beside it.
    cv::Mat stays = cv::Mat::zeros(map.size(), CV_8U);
    for (const int i : queue)
        stays.data[i] = 255;
    for (const int i : peel)
        stays.data[i] = 0;
    cv::dilate(stays, stays, cv::getStructuringElement(cv::MORPH_CROSS, {3, 3}), {-1, -1}, kBlobMargin);
    for (const int i : peel)
        if (!stays.data[i]) {
            map.ptr<float>(i / w)[i % w] = 0.0f;
            steps[static_cast<size_t>(i)] = 0;
        }
    std::erase_if(queue, [&](int i) { return steps[static_cast<size_t>(i)] == 0; });
}

// Dark things that hang from a body (a tank on a back, a hose, a glove at a
// wrist) the views see only half before dark ground, and their colours are
// the ground's about as often as the person's. Near the skeleton that the
// pose model's landmarks draw, a dark pixel joins from a lower probability
// on, when its colours are not more often the background's than the
// person's, and however far from the sure part (the growth's depth stopped
// inside tanks: one is as deep as a back). Near: within this share of the
// body's length (shoulders to hips) of its bones; farther, a dark animal
// beside a person (fur above a shoulder) is taken along.
constexpr float kBodyReach = 0.4f;
constexpr float kBodyHalfSure = 0.15f;
// Near a body seen past the frame that cuts it (a close-up), what hangs from
// it joins unless its colours are this many times as often the
// background's: the frame holds little of the person but their light face
// and front, so a dark tank's colours are the dark ground's more often than
// the person's sure part shows them.
constexpr double kPastFrameHangRatio = 4.0;
// Such a body's tank lies behind its back, farther from the bones than an
// arm's sleeve: in a close-up the back is wide, and the tank was out of
// reach but for its rim. Near such a body is within this share of its length
// (farther took no more of the tanks). Nor does the detector's box of a
// close-up hold a tank that the frame cuts at the side: the growth goes past
// the box there, as far as what hangs from such a body.
constexpr float kPastFrameReach = 0.8f;
// Dark: no channel this bright (as for the blobs' peel).
constexpr int kBodyDarkest = kBlobDarkest;

// 255 where a map of `bgr`'s size is dark and within `within` of a body of
// `reach` (SubjectBody::reach at that size; no body when empty).
cv::Mat nearBody(const cv::Mat& bgr, const cv::Mat& reach, float within = kBodyReach)
{
    if (reach.empty())
        return cv::Mat::zeros(bgr.size(), CV_8U);
    std::vector<cv::Mat> channels;
    cv::split(bgr, channels);
    cv::Mat brightest;
    cv::max(channels[0], channels[1], brightest);
    cv::max(brightest, channels[2], brightest);
    return (brightest < kBodyDarkest) & (reach <= within);
}

// The reach of the bodies seen past the frame; empty when there are none.
cv::Mat reachPastFrame(cv::Size size, const std::vector<SubjectBody::Body>& bodies)
{
    std::vector<SubjectBody::Body> past;
    std::ranges::copy_if(bodies, std::back_inserter(past), [](const SubjectBody::Body& b) { return b.pastFrame; });
    return past.empty() ? cv::Mat() : SubjectBody::reach(size, past, kPastFrameReach);
}

// `map` with its half-sure pixels in the people's boxes that the person's
// colours join to its sure part raised to one half, and the unsure part of
// the background's colours cleared first. Near the bodies of `reach`, see
// nearBody; near those of `pastFrame` (the reach of the bodies seen past the
// frame, empty when none is), see kPastFrameHangRatio.
void growThroughPersonColours(cv::Mat& map, const cv::Mat& bgr, double toMap,
    const std::vector<PersonDetector::Person>& people, const Growth& growth, const cv::Mat& reach,
    const cv::Mat& pastFrame)
{
    cv::Mat body = nearBody(bgr, reach);
    if (!pastFrame.empty())
        body |= nearBody(bgr, pastFrame, kPastFrameReach);
    const auto ofBody = [&](int i) { return body.data[i] != 0; };
    cv::Mat near = cv::Mat::zeros(map.size(), CV_8U);
    for (const PersonDetector::Person& p : people) {
        const double mx = kGrowthBoxMargin * (p.x1 - p.x0), my = kGrowthBoxMargin * (p.y1 - p.y0);
        const cv::Rect box(cv::Point(static_cast<int>((p.x0 - mx) * toMap), static_cast<int>((p.y0 - my) * toMap)),
            cv::Point(
                static_cast<int>(std::ceil((p.x1 + mx) * toMap)), static_cast<int>(std::ceil((p.y1 + my) * toMap))));
        near(box & cv::Rect(0, 0, map.cols, map.rows)).setTo(255);
    }
    // Where the growth may go: near the people, and what hangs from a body seen past the frame.
    cv::Mat bound = near.clone();
    if (!pastFrame.empty())
        bound |= body & (pastFrame <= kPastFrameReach);
    const int w = map.cols, h = map.rows;
    const auto binOf = [&](int i) { return ColourCounts::binOf(bgr.at<cv::Vec3b>(i / w, i % w)); };
    const auto at = [&](int i) { return map.ptr<float>(i / w)[i % w]; };
    ColourCounts person, background;
    std::vector<int> queue;
    // 0 outside the map's decided part, else 1 + the steps from its sure part.
    std::vector<int> steps(static_cast<size_t>(w * h), 0);
    const int farthest = growth.depth > 0 ? static_cast<int>(std::lround(growth.depth * std::min(w, h)))
                                          : std::numeric_limits<int>::max();
    for (int i = 0; i < w * h; ++i) {
        const float v = at(i);
        if (v >= kSurePart)
            person.add(binOf(i));
        else if (v <= growth.sureBackground && near.data[i])
            background.add(binOf(i));
        if (v >= 0.5f) {
            steps[static_cast<size_t>(i)] = 1;
            queue.push_back(i);
        }
    }
    const auto personColour = [&](int i) { return person.moreOftenThan(background, binOf(i)); };
    const auto moreOftenBackground
        = [&](int i, double times) { return background.moreOftenThan(person, binOf(i), times); };
    std::erase_if(queue, [&](int i) {
        if (at(i) >= growth.peelBelow || !moreOftenBackground(i, kPeelRatio))
            return false;
        map.ptr<float>(i / w)[i % w] = 0.0f;
        steps[static_cast<size_t>(i)] = 0;
        return true;
    });
    if (growth.peelBelow > 0)
        peelBackgroundBlobs(map, bgr, steps, queue, [&](int i) { return moreOftenBackground(i, kBlobRatio); });
    // From the pixels queued from `from` on, those the growth joins (the
    // steps from the decided part at most `limit`, only near the people
    // with `nearOnly`); the map is raised once the growth is decided.
    const auto grow = [&](std::vector<int>& from, size_t first, int limit, bool nearOnly) {
        for (size_t q = first; q < from.size(); ++q) {
            const int i = from[q];
            if (steps[static_cast<size_t>(i)] > limit && !ofBody(i))
                continue;
            const int x = i % w;
            for (const int j : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, i - w, i + w < w * h ? i + w : -1}) {
                if (j < 0 || steps[static_cast<size_t>(j)] > 0 || (nearOnly && !bound.data[j]))
                    continue;
                const bool hangs = ofBody(j);
                const double ratio
                    = hangs && !pastFrame.empty() && pastFrame.ptr<float>(j / w)[j % w] <= kPastFrameReach
                    ? kPastFrameHangRatio
                    : 1.0;
                if (at(j) < (hangs ? kBodyHalfSure : growth.halfSure)
                    || (hangs ? moreOftenBackground(j, ratio) : !personColour(j)))
                    continue;
                steps[static_cast<size_t>(j)] = steps[static_cast<size_t>(i)] + 1;
                from.push_back(j);
            }
        }
    };
    const size_t decided = queue.size();
    grow(queue, 0, farthest, true);
    const std::vector<int> joined(queue.begin() + static_cast<std::ptrdiff_t>(decided), queue.end());
    const auto raise = [&](int i) { map.ptr<float>(i / w)[i % w] = 0.5f; };
    // What the person keeps near a body's bones in dark colours is sure: the
    // edge would otherwise overturn it where dark ground has its colours,
    // which is why it is kept by the body rather than by its colours.
    const auto assure = [&] {
        for (int i = 0; i < w * h; ++i) {
            float& v = map.ptr<float>(i / w)[i % w];
            if (ofBody(i) && v >= 0.5f)
                v = std::max(v, kSurePart);
        }
    };
    if (growth.depth <= 0 || joined.empty()) {
        std::ranges::for_each(joined, raise);
        SubjectBeside::lowerHeldThings(map, bgr, near);
        assure();
        return;
    }
    cv::Mat grown = cv::Mat::zeros(map.size(), CV_8U);
    for (const int i : joined)
        grown.data[i] = 255;
    cv::Mat labels;
    const int count = cv::connectedComponents(grown, labels, 8, CV_32S);
    const auto partOf = [&](int i) { return static_cast<size_t>(labels.ptr<int>(i / w)[i % w]); };
    std::vector<std::vector<int>> parts(static_cast<size_t>(count));
    std::vector<int> border(parts.size(), 0), beyond(parts.size(), 0);
    for (const int i : joined) {
        const size_t c = partOf(i);
        parts[c].push_back(i);
        const int x = i % w;
        for (const int j : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, i - w, i + w < w * h ? i + w : -1}) {
            if (j < 0 || steps[static_cast<size_t>(j)] > 0)
                continue;
            ++border[c];
            beyond[c] += near.data[j] && at(j) >= growth.halfSure && personColour(j);
        }
    }
    for (size_t c = 1; c < parts.size(); ++c) {
        std::vector<int>& part = parts[c];
        if (beyond[c] > 0) {
            const size_t first = part.size();
            grow(part, 0, std::numeric_limits<int>::max(), false);
            const auto followed = part.begin() + static_cast<std::ptrdiff_t>(first);
            const auto outside = std::count_if(followed, part.end(), [&](int i) { return !bound.data[i]; });
            // Followed only to judge this part: free for the next part's walk.
            std::for_each(followed, part.end(), [&](int i) { steps[static_cast<size_t>(i)] = 0; });
            if (outside > kOutsideShare * static_cast<double>(part.size()))
                continue;
            part.resize(first);
        }
        std::ranges::for_each(part, raise);
    }
    SubjectBeside::lowerHeldThings(map, bgr, near);
    assure();
}

// Thin parts of a person (a hose, a strap, a cable, fingers, strands of
// hair) narrower than about two pixels of the crop the pose model sees the
// person in vanish from every view, while the photo still shows them as a
// line darker or lighter than what lies on either side of it. Such a line is
// kept where it starts on the decided part, stays within the people's boxes
// (a thin thing of the background beside a person, a pole, a railing, a
// stripe on a wall, goes on past them), and its colours are not far more
// often the background's than the person's (the busy edges of a background
// near the people, the gaps between the planks of a deck under their feet).
// A line: narrower than this many pixels of the person's crop, at least this
// much darker or lighter than its surroundings (of 255).
constexpr double kThinCropPixels = 6.0;
constexpr int kThinContrast = 40;
// Past the boxes: more than this share of its pixels outside them.
constexpr double kThinOutsideShare = 0.05;
// Of the person's colours: at least this share of its pixels, whose colours
// are at most this many times as often the background's as the person's.
constexpr double kThinPersonShare = 0.3;
constexpr double kThinColourRatio = 2.0;
// Given up: a line closing holes of more than this share of its own pixels.
constexpr double kThinHoleShare = 0.3;

// A line's pixels: all, outside the boxes, next to the decided part, of the
// person's colours.
struct Line {
    int pixels = 0, outside = 0, touching = 0, personColours = 0;
};

// `map` with the thin lines of the people's parts next to its decided part
// raised to one half (see above).
void keepThinParts(cv::Mat& map, const cv::Mat& bgr, double toMap, const std::vector<PersonDetector::Person>& people)
{
    cv::Mat grey;
    cv::cvtColor(bgr, grey, cv::COLOR_BGR2GRAY);
    const cv::Rect frame(0, 0, map.cols, map.rows);
    cv::Mat lines = cv::Mat::zeros(map.size(), CV_8U), inBoxes = cv::Mat::zeros(map.size(), CV_8U);
    for (const PersonDetector::Person& p : people) {
        const double mx = kGrowthBoxMargin * (p.x1 - p.x0), my = kGrowthBoxMargin * (p.y1 - p.y0);
        const cv::Rect box
            = cv::Rect(cv::Point(static_cast<int>((p.x0 - mx) * toMap), static_cast<int>((p.y0 - my) * toMap)),
                  cv::Point(static_cast<int>(std::ceil((p.x1 + mx) * toMap)),
                      static_cast<int>(std::ceil((p.y1 + my) * toMap))))
            & frame;
        if (box.empty())
            continue;
        // Beside the person as far as the growth goes (a hose, an arm's
        // fingers reach out sideways), but neither above nor below their own
        // box: the detector's box holds the hair, and above a head lie the
        // edges of what stands behind it (a shore, a roof).
        inBoxes(cv::Rect(cv::Point(box.x, static_cast<int>(p.y0 * toMap)),
                    cv::Point(box.br().x, static_cast<int>(std::ceil(p.y1 * toMap))))
            & frame)
            .setTo(255);
        const double cropPixel = kCropMargin * std::max(p.x1 - p.x0, p.y1 - p.y0) * toMap / kTile;
        const int r = static_cast<int>(std::lround(kThinCropPixels * cropPixel / 2));
        if (r < 1)
            continue;
        const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * r + 1, 2 * r + 1});
        // The lines round the box too, to see whether they go on past it.
        const int bx = box.width / 2 + 2 * r, by = box.height / 2 + 2 * r;
        const cv::Rect around = cv::Rect(box.x - bx, box.y - by, box.width + 2 * bx, box.height + 2 * by) & frame;
        cv::Mat dark, light;
        cv::morphologyEx(grey(around), dark, cv::MORPH_BLACKHAT, disc);
        cv::morphologyEx(grey(around), light, cv::MORPH_TOPHAT, disc);
        lines(around) |= cv::max(dark, light) >= kThinContrast;
    }
    const cv::Mat undecided = map < 0.5f;
    lines &= undecided;
    if (cv::countNonZero(lines) == 0)
        return;
    cv::Mat labels, next;
    const int count = cv::connectedComponents(lines, labels, 8, CV_32S);
    cv::dilate(~undecided, next, cv::Mat());
    // The colours of the person's sure part and of the background the views
    // are sure of in the boxes, in the growth's bins.
    const int w = map.cols;
    const auto binOf = [&](int i) { return ColourCounts::binOf(bgr.at<cv::Vec3b>(i / w, i % w)); };
    ColourCounts person, background;
    const int n = w * map.rows;
    for (int i = 0; i < n; ++i) {
        const float v = map.ptr<float>(i / w)[i % w];
        if (v >= kSurePart)
            person.add(binOf(i));
        else if (v <= kSceneGrowth.sureBackground && inBoxes.data[i])
            background.add(binOf(i));
    }
    std::vector<Line> of(static_cast<size_t>(count));
    for (int i = 0; i < n; ++i) {
        const auto c = static_cast<size_t>(labels.ptr<int>(i / w)[i % w]);
        if (c == 0)
            continue;
        Line& l = of[c];
        ++l.pixels;
        l.outside += inBoxes.data[i] == 0;
        l.touching += next.data[i] != 0;
        l.personColours += !background.moreOftenThan(person, binOf(i), kThinColourRatio);
    }
    std::vector<uchar> keep(of.size(), 0);
    for (size_t c = 1; c < of.size(); ++c) {
        const Line& l = of[c];
        keep[c] = l.touching > 0 && l.outside <= kThinOutsideShare * l.pixels
            && l.personColours >= kThinPersonShare * l.pixels;
    }
    // A line that closes small holes in the decided part larger than itself
    // is given up: the region fills such holes, and what it would fill is the
    // background seen between the person and a line of the background (a
    // hose along a body closes only slivers).
    const double minArea = kMinRegionShare * static_cast<double>(map.total());
    const auto smallHoles = [&](const cv::Mat& on) {
        cv::Mat holeLabels, stats, centroids;
        const int holes = cv::connectedComponentsWithStats(~on, holeLabels, stats, centroids, 4, CV_32S);
        std::vector<uchar> small(static_cast<size_t>(holes), 0);
        for (int i = 1; i < holes; ++i) {
            small[static_cast<size_t>(i)]
                = !atFrame(stats, i, on.size()) && stats.at<int>(i, cv::CC_STAT_AREA) < minArea ? 255 : 0;
        }
        cv::Mat out(on.size(), CV_8U);
        for (int i = 0; i < n; ++i)
            out.data[i] = small[static_cast<size_t>(holeLabels.ptr<int>(i / w)[i % w])];
        return out;
    };
    cv::Mat with = ~undecided;
    for (int i = 0; i < n; ++i)
        if (keep[static_cast<size_t>(labels.ptr<int>(i / w)[i % w])])
            with.data[i] = 255;
    const cv::Mat closed = smallHoles(with) & ~smallHoles(~undecided);
    if (cv::countNonZero(closed) > 0) {
        cv::Mat holeLabels, stats, centroids;
        cv::connectedComponentsWithStats(closed, holeLabels, stats, centroids, 4, CV_32S);
        // Each line and the holes next to it, once each.
        std::vector<std::pair<size_t, int>> beside;
        for (int i = 0; i < n; ++i) {
            const auto c = static_cast<size_t>(labels.ptr<int>(i / w)[i % w]);
            if (!keep[c])
                continue;
            const int x = i % w;
            for (const int j : {x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, i - w, i + w < n ? i + w : -1})
                if (j >= 0 && closed.data[j])
                    beside.emplace_back(c, holeLabels.ptr<int>(j / w)[j % w]);
        }
        std::ranges::sort(beside);
        beside.erase(std::unique(beside.begin(), beside.end()), beside.end());
        std::vector<int> filled(of.size(), 0);
        for (const auto& [c, hole] : beside)
            filled[c] += stats.at<int>(hole, cv::CC_STAT_AREA);
        for (size_t c = 1; c < of.size(); ++c)
            if (filled[c] > kThinHoleShare * of[c].pixels)
                keep[c] = 0;
    }
    for (int y = 0; y < map.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        float* m = map.ptr<float>(y);
        for (int x = 0; x < map.cols; ++x)
            if (keep[static_cast<size_t>(l[x])])
                m[x] = std::max(m[x], 0.5f);
    }
}

// A part of a person that the frame cuts (the lower half of a tank on a back
// running out at the frame's corner) the views may miss whole, while the
// part of it they see is kept: what is left of it is then undecided, bounded
// only by the decided part and the frame, and no side of it meets the
// background. The background seen past a person at the frame (between an arm
// and the body, beside a face, between two people at the frame's edge) is
// bounded so too, but shows the background's colours where the piece of a
// person shows the person's, or lies just past a thin kept part (a hose, a
// visor's rim) from the rest of the background, where a part of a person
// lies a body's breadth inside. Such a piece is joined at one half (the
// edge's colours decide there) where at least this share of its pixels are
// of colours more often the person's sure part's than the background's, none
// of it lies within this share of the map's short side of the background,
// and it is smaller than this share of the decided part (what the frame cuts
// off a person's outline is no larger than what it shows).
constexpr double kFramedPersonShare = 0.5;
constexpr double kFramedDepth = 0.15;
constexpr double kFramedMaxShare = 0.25;

void joinFramedPieces(cv::Mat& map, const cv::Mat& bgr)
{
    const cv::Mat off = map < 0.5f;
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(off, labels, stats, centroids, 4, CV_32S);
    if (count <= 2)
        return;
    const int w = map.cols, h = map.rows;
    // The background: the largest undecided part. The others at the frame
    // are the pieces.
    int background = 1;
    for (int c = 2; c < count; ++c)
        if (stats.at<int>(c, cv::CC_STAT_AREA) > stats.at<int>(background, cv::CC_STAT_AREA))
            background = c;
    std::vector<bool> piece(static_cast<size_t>(count), false);
    for (int c = 1; c < count; ++c)
        piece[static_cast<size_t>(c)] = c != background && atFrame(stats, c, map.size());
    if (std::ranges::find(piece, true) == piece.end())
        return;
    ColourCounts person, ground;
    for (int y = 0; y < h; ++y) {
        const float* m = map.ptr<float>(y);
        const int* l = labels.ptr<int>(y);
        const cv::Vec3b* c = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x)
            if (m[x] >= kSurePart)
                person.add(ColourCounts::binOf(c[x]));
            else if (l[x] == background)
                ground.add(ColourCounts::binOf(c[x]));
    }
    std::vector<int> ofPerson(static_cast<size_t>(count), 0);
    for (int y = 0; y < h; ++y) {
        const int* l = labels.ptr<int>(y);
        const cv::Vec3b* c = bgr.ptr<cv::Vec3b>(y);
        for (int x = 0; x < w; ++x)
            if (piece[static_cast<size_t>(l[x])])
                ofPerson[static_cast<size_t>(l[x])] += person.moreOftenThan(ground, ColourCounts::binOf(c[x]));
    }
    const double decided = static_cast<double>(map.total()) - cv::countNonZero(off);
    // Left of the pieces: those of the person's colours and small enough.
    for (int c = 1; c < count; ++c) {
        const int area = stats.at<int>(c, cv::CC_STAT_AREA);
        piece[static_cast<size_t>(c)] = piece[static_cast<size_t>(c)] && area <= kFramedMaxShare * decided
            && ofPerson[static_cast<size_t>(c)] >= kFramedPersonShare * area;
    }
    if (std::ranges::find(piece, true) == piece.end())
        return;
    cv::Mat toBackground;
    cv::distanceTransform(labels != background, toBackground, cv::DIST_L2, cv::DIST_MASK_5);
    std::vector<float> nearest(static_cast<size_t>(count), std::numeric_limits<float>::max());
    for (int y = 0; y < h; ++y) {
        const int* l = labels.ptr<int>(y);
        const float* d = toBackground.ptr<float>(y);
        for (int x = 0; x < w; ++x)
            nearest[static_cast<size_t>(l[x])] = std::min(nearest[static_cast<size_t>(l[x])], d[x]);
    }
    const double depth = kFramedDepth * std::min(w, h);
    std::vector<bool> join(static_cast<size_t>(count), false);
    for (int c = 1; c < count; ++c)
        join[static_cast<size_t>(c)] = piece[static_cast<size_t>(c)] && nearest[static_cast<size_t>(c)] > depth;
    for (int y = 0; y < h; ++y) {
        const int* l = labels.ptr<int>(y);
        float* m = map.ptr<float>(y);
        for (int x = 0; x < w; ++x)
            if (join[static_cast<size_t>(l[x])])
                m[x] = 0.5f;
    }
}

// `map`, the people's probability at the finer steps' size, decided by the
// photo's colours there: grown through the people's colours near `bodies`,
// the people's thin parts kept, and the pieces of them that only the frame
// and the decided part bound joined.
void byColours(cv::Mat& map, const cv::Mat& mid, const std::vector<PersonDetector::Person>& people,
    const Growth& growth, const std::vector<SubjectBody::Body>& bodies)
{
    cv::Mat bgr;
    cv::cvtColor(shrink(mid, map.size()), bgr, cv::COLOR_BGRA2BGR);
    const double toMap = static_cast<double>(map.cols) / mid.cols;
    growThroughPersonColours(map, bgr, toMap, people, growth, SubjectBody::reach(map.size(), bodies, kBodyReach),
        reachPastFrame(map.size(), bodies));
    keepThinParts(map, bgr, toMap, people);
    joinFramedPieces(map, bgr);
}

} // namespace

cv::Mat probability(
    const SegmentationModel& selfie, const SegmentationModel& pose, const PersonDetector& detector, const cv::Mat& mid)
{
    // The selfie network's views and the detector's passes, all at once:
    // the detector's few passes are long and the network's many short, so
    // together they keep the cores busy. The detector's start first.
    ViewInputs viewIn;
    std::vector<DetectorInput> detectorIn;
    {
        // Each input shrunk on a core of its own (OpenCV shrinks by a fraction on one).
        std::vector<std::function<void()>> shrinks;
        detectorInputs(mid, detectorIn, shrinks);
        viewInputs(mid, viewIn, shrinks);
        eachOnACore(shrinks.size(), [&](size_t k) { shrinks[k](); });
    }
    const size_t passes = detectorIn.size();
    std::vector<std::vector<PersonDetector::Person>> foundIn(passes);
    std::vector<cv::Mat> viewMaps(viewIn.inputs.size());
    atOnce(static_cast<int>(passes + viewMaps.size()), [&](size_t i) {
        if (i < passes) {
            foundIn[i] = detector.find(detectorIn[i].rgb.ptr<uchar>(), kMinPersonScore);
            return;
        }
        cv::Mat& map = viewMaps[i - passes];
        map.create(kTile, kTile, CV_32F);
        selfie.infer(viewIn.inputs[i - passes].ptr<uchar>(), map.ptr<float>());
    });
    const Views seen = viewsFrom(viewIn, viewMaps);
    // Only where the detector finds a person: animals and objects that the
    // segmentation networks take for people are background, and a photo
    // without a person has no subject.
    const std::vector<PersonDetector::Person> all = peopleFrom(detectorIn, foundIn);
    std::vector<PersonDetector::Person> found = PersonDetector::merged(all);
    if (found.empty())
        return cv::Mat(seen.tiles.size(), CV_32F, cv::Scalar::all(0));
    std::vector<cv::Rect> boxes;
    const double toViews = static_cast<double>(seen.whole.cols) / mid.cols;
    for (const PersonDetector::Person& p : found) {
        const double mx = kCloseUpBoxMargin * (p.x1 - p.x0), my = kCloseUpBoxMargin * (p.y1 - p.y0);
        boxes.emplace_back(cv::Point(static_cast<int>((p.x0 - mx) * toViews), static_cast<int>((p.y0 - my) * toViews)),
            cv::Point(static_cast<int>(std::ceil((p.x1 + mx) * toViews)),
                static_cast<int>(std::ceil((p.y1 + my) * toViews))));
    }
    const bool closeUp = isCloseUp(seen.whole, boxes);
    Crops crops = cropped(selfie, pose, mid, seen, found, closeUp);

    // A box that is no person though it holds one: the person it holds, as
    // the pose model sees them in their own box, and the rest background
    // (then no close-up: the large subject was not a person).
    std::vector<PersonDetector::Person> probes;
    std::vector<size_t> probed;
    for (size_t k = 0; k < found.size(); ++k)
        if (crops.presence[k] < kNoPerson)
            for (const PersonDetector::Person& p : heldIn(found[k], all)) {
                probes.push_back(p);
                probed.push_back(k);
            }
    if (probes.empty()) {
        byColours(crops.refined, mid, found, closeUp ? kCloseUpGrowth : kSceneGrowth, crops.bodies);
        return crops.refined;
    }
    std::vector<const SegmentationModel*> models(probes.size(), &pose);
    std::vector<cv::Mat> inputs;
    for (const PersonDetector::Person& p : probes) {
        const double side = kCropMargin * std::max(p.x1 - p.x0, p.y1 - p.y0);
        inputs.push_back(
            window(mid, cv::Rect2d((p.x0 + p.x1 - side) / 2, (p.y0 + p.y1 - side) / 2, side, side), kTile));
    }
    const Maps probe = inferAll(models, inputs);
    std::vector<bool> replaced(found.size(), false);
    std::vector<PersonDetector::Person> people;
    for (size_t i = 0; i < probes.size(); ++i)
        if (probe.presence[i] >= kSurePerson) {
            replaced[probed[i]] = true;
            people.push_back(probes[i]);
        }
    if (people.empty()) {
        byColours(crops.refined, mid, found, closeUp ? kCloseUpGrowth : kSceneGrowth, crops.bodies);
        return crops.refined;
    }
    for (size_t k = 0; k < found.size(); ++k)
        if (!replaced[k])
            people.push_back(found[k]);
    people = PersonDetector::merged(std::move(people));
    Crops decided = cropped(selfie, pose, mid, seen, people, false);
    byColours(decided.refined, mid, people, kSceneGrowth, decided.bodies);
    return decided.refined;
}

SubjectBody::Body bodyOf(const SegmentationModel& pose, const cv::Mat& mid, const cv::Rect2d& box, bool whole)
{
    const double side = kCropMargin * std::max(box.width, box.height);
    const cv::Rect2d square(box.x + (box.width - side) / 2, box.y + (box.height - side) / 2, side, side);
    std::vector<cv::Mat> inputs{window(mid, square, kTile), cv::Mat()};
    cv::flip(inputs[0], inputs[1], 1);
    const Maps out = inferAll({&pose, &pose}, inputs);
    return SubjectBody::joined(out.landmarks[0].data(), out.landmarks[1].data(), square, whole);
}

namespace {

// The region's values where it is unsure: the subject, the background.
constexpr uchar kUnsureSubject = 192, kUnsureBackground = 64;

// `mask` (255 / 0) with its components smaller than `minArea` cleared; with
// `enclosedOnly`, only those that do not touch the mask's edge.
void clearSmall(cv::Mat& mask, double minArea, int connectivity, bool enclosedOnly)
{
    cv::Mat labels, stats, centroids;
    const int count = cv::connectedComponentsWithStats(mask, labels, stats, centroids, connectivity, CV_32S);
    std::vector<uchar> keep(static_cast<size_t>(count), 0);
    for (int i = 1; i < count; ++i) {
        const bool small
            = stats.at<int>(i, cv::CC_STAT_AREA) < minArea && !(enclosedOnly && atFrame(stats, i, mask.size()));
        keep[static_cast<size_t>(i)] = small ? 0 : 255;
    }
    for (int y = 0; y < mask.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* o = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            o[x] = keep[static_cast<size_t>(l[x])];
    }
}

// `mask` (255 / 0) with its pieces that hold no pixel `probability` is sure
// of as a person's cleared: a piece the views only half see, apart from every
// person (a patch of a flag above a shoulder, a piece of a held helmet), is
// no person nor a part of one.
void clearUnsurePieces(cv::Mat& mask, const cv::Mat& probability)
{
    cv::Mat labels;
    const int count = cv::connectedComponents(mask, labels, 8, CV_32S);
    std::vector<uchar> keep(static_cast<size_t>(count), 0);
    for (int y = 0; y < mask.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        const float* p = probability.ptr<float>(y);
        for (int x = 0; x < mask.cols; ++x)
            if (l[x] > 0 && p[x] >= kSurePart)
                keep[static_cast<size_t>(l[x])] = 255;
    }
    for (int y = 0; y < mask.rows; ++y) {
        const int* l = labels.ptr<int>(y);
        uchar* o = mask.ptr<uchar>(y);
        for (int x = 0; x < mask.cols; ++x)
            o[x] = keep[static_cast<size_t>(l[x])];
    }
}

// Where the decided region is unsure, so that the edge lets the photo's
// colours decide there: the decided part the views are not sure of (a hole
// filled, a gap between an arm and a body or a hose's loop they half see)
// and the background next to it that they half see, each only where it is
// wider than the views' ramp along an ordinary outline (an opening by a disc
// of kUnsureOpening map pixels).
constexpr float kUnsureBelow = 0.8f, kUnsureAbove = 0.2f;
constexpr int kUnsureOpening = 2;

void markUnsure(cv::Mat& decided, const cv::Mat& probability)
{
    const cv::Mat disc = cv::getStructuringElement(cv::MORPH_ELLIPSE, {2 * kUnsureOpening + 1, 2 * kUnsureOpening + 1});
    cv::Mat on = decided & (probability < kUnsureBelow), off = ~decided & (probability > kUnsureAbove);
    cv::morphologyEx(on, on, cv::MORPH_OPEN, disc);
    cv::morphologyEx(off, off, cv::MORPH_OPEN, disc);
    decided.setTo(kUnsureSubject, on);
    decided.setTo(kUnsureBackground, off);
}

} // namespace

cv::Mat region(const cv::Mat& probability)
{
    const double minArea = kMinRegionShare * static_cast<double>(probability.total());
    cv::Mat on = probability >= 0.5f;
    clearSmall(on, minArea, 8, false);
    clearUnsurePieces(on, probability);
    // A hole as small inside the subject is no background seen through it
    // but a buckle or a glint that the networks were unsure of: filled.
    cv::Mat off = ~on;
    clearSmall(off, minArea, 4, true);
    cv::Mat decided = ~off;
    markUnsure(decided, probability);
    return decided;
}

bool hasSubject(const cv::Mat& region)
{
    return cv::countNonZero(region >= 128) > 0;
}

} // namespace SubjectMatte
