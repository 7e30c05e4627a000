#include "compositing/SubjectEdge.h"

#include "compositing/ColourCounts.h"
#include "compositing/SubjectMatte.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <span>
#include <utility>
#include <vector>

namespace SubjectEdge {

namespace {

// The guide copy's long side: the filter's coefficients vary slowly, so a
// copy of 0.7 megapixels serves; they are applied to every pixel of the photo.
constexpr int kGuideLong = 1024;
// The guided filter's window: this share of the guide copy's long side
// (about 150 pixels across at 24 MP: wide enough to hold the colours of both
// sides where the decided region's edge is a few pixels off the photo's).
constexpr int kRadiusShare = 80;
// Its regularisation: larger keeps the alpha closer to the decided region,
// smaller follows the photo's colours more closely.
constexpr float kGuideEps = 1e-4f;
// The curve after the filter: below lo clear, above hi solid, linear between
// (an edge as narrow as the photo's own: wider ones left a glow round people).
constexpr float kCurveLo = 0.3f, kCurveHi = 0.7f;
// Coefficients this close to a constant 0 or 1 give that alpha whatever the
// pixel (well below a step of 1/255).
constexpr float kFlat = 1e-4f;
// Within this distance of the decided region's edge (at the guide's size)
// the alpha is the pixel's place on the line from the background's colour
// seen nearby to the subject's: the photo's own mixture, as soft as its edge.
constexpr float kLineBand = 4.0f;
// The colours on either side are the means of the sure pixels in windows of
// these radii (guide pixels, the smallest reaching across the band), the
// smallest window holding at least kSupport of sure pixels giving it; then
// again from the pixels that alpha calls solid (above kSolid) or clear, in
// the narrower windows kNearRadii.
constexpr std::array<int, 2> kLineRadii{12, 48};
constexpr std::array<int, 2> kNearRadii{3, 6};
constexpr float kSupport = 0.08f;
constexpr float kSolid = 0.97f;
// Colours on either side this far apart (squared, 0..1 per channel) make the
// line's alpha half trusted; closer ones leave the filter's alpha. So does a
// pixel this far (squared) off the line: the mixture does not explain it.
constexpr float kApart = 0.01f;
constexpr float kMiss = 0.003f;
// On the line, this much at either end is clear or solid: the grain and
// texture of a background or a suit, not a mixture.
constexpr float kDead = 0.1f;
// The alpha at the guide's size is carried to the photo's pixels by a guided
// filter of this radius (guide pixels) and regularisation: its windows (about
// 65 pixels across at 24 MP) hold a whole soft ramp and both its ends, so the
// photo's colours give the ramp's shape (narrower ones steepened and wobbled
// it).
constexpr int kCarry = 5;
constexpr float kCarryEps = 1e-4f;
// Where the alpha at the guide's size is this close to solid or clear, so is
// every photo pixel it stands for: the carried coefficients would read the
// grain and texture of a suit or a wall next to a ramp as a mixture.
constexpr float kSnap = 0.01f;

// The decided region's edge is this close to the photo's at the guide's
// size (the region is decided on a coarser copy): within it the region is
// unsure, and the filter learns the colours of the subject and of the
// background only from the sure pixels on either side.
constexpr float kUnsure = 2.0f;
// Where the region marks itself unsure (values between 0 and 255) its side
// is overturned where the photo's colours are far more often seen on the
// other side (in ColourCounts' bins): marked subject of this many
// times as often the background's colours is background (the background seen
// through a gap between an arm and a body; at 4 or 8 times a grey glove on
// a dark forest went too), marked background this many times as often the
// subject's is subject (at 16 or 32 times the boats between two people
// were kept). The filter and the line then decide there as along any edge.
constexpr double kOverturn = 16.0, kOverturnBackground = 64.0;
// Marked subject is background too where the background runs on into it
// unbroken (water or leaves seen between a hanging hose and the body, whose
// colours the subject also wears elsewhere): reached from the background in
// steps to a neighbour of a colour this close (per channel, 0..1), each of
// colours at least kRunOnShare times as often the background's, and at most
// kRunOnSteps guide pixels in (further, a grey suit ran on into a grey wall).
constexpr float kRunOnStep = 0.02f;
constexpr double kRunOnShare = 4.0;
constexpr int kRunOnSteps = 8;

cv::Mat boxMean(const cv::Mat& m, int r)
{
    cv::Mat out;
    cv::boxFilter(m, out, CV_32F, cv::Size(2 * r + 1, 2 * r + 1), {-1, -1}, true, cv::BORDER_REPLICATE);
    return out;
}

// The window means of the maps `make(k)` gives, k below `count`, a few at
// once: each box filter runs on one core, and a few keep the maps being made
// beside those done within the memory the edge was given.
constexpr int kAtOnce = 8;
// The least-squares fits run over bands of this many rows of the guide copy.
constexpr int kBandRows = 128;

// Maps a few passes fill again and again (the window sums and the products
// they are taken of, per band of rows and per window): each slot's memory
// reused at whatever size, not allocated and faulted in afresh each time.
class Scratch {
public:
    // Slot k of `store` as a CV_32F map of `size`.
    static cv::Mat map(std::vector<cv::Mat>& store, size_t k, cv::Size size)
    {
        if (store.size() <= k)
            store.resize(k + 1);
        const size_t bytes = static_cast<size_t>(size.area()) * sizeof(float);
        if (store[k].total() < bytes)
            store[k].create(1, static_cast<int>(bytes), CV_8U);
        return cv::Mat(size, CV_32F, store[k].data);
    }

    std::vector<cv::Mat> made, sums;
};

// The window means of the maps `make(k, into)` gives (a map of the
// caller's, or `into()`, a map of the scratch of `size`, filled), k below
// `count`, each into a map of the scratch of `size`.
std::vector<cv::Mat> boxMeans(int count, int r, cv::Size size,
    const std::function<cv::Mat(size_t, const std::function<cv::Mat()>&)>& make, Scratch& scratch)
{
    const auto n = static_cast<size_t>(count);
    // Sized before the cores fill their own slots.
    scratch.made.resize(std::max(scratch.made.size(), n));
    std::vector<cv::Mat> out(n);
    for (size_t k = 0; k < n; ++k)
        out[k] = Scratch::map(scratch.sums, k, size);
    cv::parallel_for_(
        cv::Range(0, count),
        [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                const auto at = static_cast<size_t>(k);
                const cv::Mat in = make(at, [&] { return Scratch::map(scratch.made, at, size); });
                cv::boxFilter(
                    in, out[at], CV_32F, cv::Size(2 * r + 1, 2 * r + 1), {-1, -1}, true, cv::BORDER_REPLICATE);
            }
        },
        std::min(count, kAtOnce));
    return out;
}

std::vector<cv::Mat> boxMeans(int count, int r, const std::function<cv::Mat(size_t)>& make)
{
    std::vector<cv::Mat> out(static_cast<size_t>(count));
    cv::parallel_for_(
        cv::Range(0, count),
        [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k)
                out[static_cast<size_t>(k)] = boxMean(make(static_cast<size_t>(k)), r);
        },
        std::min(count, kAtOnce));
    return out;
}

// a times b (times c), into `out`.
cv::Mat product(cv::Mat out, const cv::Mat& a, const cv::Mat& b, const cv::Mat& c = cv::Mat())
{
    cv::multiply(a, b, out);
    if (!c.empty())
        cv::multiply(out, c, out);
    return out;
}

float curve(float v)
{
    return std::clamp((v - kCurveLo) / (kCurveHi - kCurveLo), 0.0f, 1.0f);
}

// Per pixel of the guide copy: alpha = a . colour + b (colour in 0..1, blue
// green red), the subject's and the background's colours seen nearby, and
// how far the alpha on the line between them is trusted.
// Only over the band's bounding box, `roi`: elsewhere the alpha is the
// decided region's own (`on`, at the guide's size).
struct Model {
    cv::Mat on; // CV_8U at the guide's size
    cv::Rect roi;
    cv::Mat a; // CV_32FC3 over roi
    cv::Mat b; // CV_32F over roi
    cv::Mat fg, bg; // CV_32FC3 over roi
    cv::Mat line; // CV_32F over roi: 0 (the filter's alpha) to 1 (the line's, where its colours are apart)
    cv::Mat alpha; // CV_32F over roi: the alpha at the guide's size
};

// Where the band lies in `on` (the decided region at the guide's size),
// with `margin` around it: the rest is solid or clear by the region alone.
cv::Rect bandAround(const cv::Mat& on, int margin)
{
    cv::Mat edge;
    cv::morphologyEx(on, edge, cv::MORPH_GRADIENT, cv::Mat());
    const cv::Rect inside = cv::boundingRect(edge);
    if (inside.empty())
        return {};
    return cv::Rect(inside.x - margin, inside.y - margin, inside.width + 2 * margin, inside.height + 2 * margin)
        & cv::Rect(0, 0, on.cols, on.rows);
}

// Per window of radius r, `target` as a linear function of the colour
// planes `ch`, fitted by least squares with the pixels weighted by `w`:
// per pixel the coefficients a (CV_32FC3) and b (CV_32F) of its window.
// The window sums of the weight, of the target, of each colour, of each
// colour times the target and of each pair of colours (rr, rg, rb, gg, gb,
// bb in channel order), all weighted.
std::pair<cv::Mat, cv::Mat> fitLinear(
    const std::array<cv::Mat, 3>& ch, const cv::Mat& pr, const cv::Mat& w, int r, float eps)
{
    // Each band's maps in the memory of the band before; let go after the
    // fit (held on, they raised the road's peak).
    Scratch scratch;
    const cv::Size size = pr.size();
    constexpr std::array<std::pair<size_t, size_t>, 6> kPairs{{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}};
    cv::Mat a(size, CV_32FC3), b(size, CV_32F);
    // In bands of rows, each with the r rows above and below it that its
    // windows reach: the 14 window sums of one band held at once, not of
    // the whole box.
    const int bandRows = std::max(kBandRows, 4 * r);
    for (int top = 0; top < size.height; top += bandRows) {
        const int bottom = std::min(size.height, top + bandRows);
        const cv::Range reach(std::max(0, top - r), std::min(size.height, bottom + r));
        const std::array<cv::Mat, 3> c{ch[0].rowRange(reach), ch[1].rowRange(reach), ch[2].rowRange(reach)};
        const cv::Mat p = pr.rowRange(reach), weight = w.rowRange(reach);
        const std::vector<cv::Mat> sums = boxMeans(
            14, r, p.size(),
            [&](size_t k, const std::function<cv::Mat()>& into) -> cv::Mat {
                if (k == 0)
                    return weight;
                if (k == 1)
                    return product(into(), p, weight);
                if (k < 5)
                    return product(into(), c[k - 2], weight);
                if (k < 8)
                    return product(into(), c[k - 5], p, weight);
                const auto [i, j] = kPairs[k - 8];
                return product(into(), c[i], c[j], weight);
            },
            scratch);
        cv::parallel_for_(cv::Range(top, bottom), [&](const cv::Range& rows) {
            std::array<const float*, 14> s{};
            for (int y = rows.start; y < rows.end; ++y) {
                auto* ay = a.ptr<cv::Vec3f>(y);
                float* by = b.ptr<float>(y);
                for (size_t k = 0; k < s.size(); ++k)
                    s[k] = sums[k].ptr<float>(y - reach.start);
                for (int x = 0; x < size.width; ++x) {
                    const float toMean = 1.0f / (s[0][x] + 1e-4f);
                    const float mp = s[1][x] * toMean;
                    const float m0 = s[2][x] * toMean, m1 = s[3][x] * toMean, m2 = s[4][x] * toMean;
                    const float c0 = s[5][x] * toMean - m0 * mp, c1 = s[6][x] * toMean - m1 * mp,
                                c2 = s[7][x] * toMean - m2 * mp;
                    const float s00 = s[8][x] * toMean - m0 * m0 + eps, s01 = s[9][x] * toMean - m0 * m1,
                                s02 = s[10][x] * toMean - m0 * m2, s11 = s[11][x] * toMean - m1 * m1 + eps,
                                s12 = s[12][x] * toMean - m1 * m2, s22 = s[13][x] * toMean - m2 * m2 + eps;
                    // The inverse of the symmetric 3 x 3 matrix, by its cofactors.
                    const float i00 = s11 * s22 - s12 * s12, i01 = s02 * s12 - s01 * s22, i02 = s01 * s12 - s02 * s11;
                    const float i11 = s00 * s22 - s02 * s02, i12 = s01 * s02 - s00 * s12, i22 = s00 * s11 - s01 * s01;
                    const float det = s00 * i00 + s01 * i01 + s02 * i02;
                    const cv::Vec3f coef((i00 * c0 + i01 * c1 + i02 * c2) / det, (i01 * c0 + i11 * c1 + i12 * c2) / det,
                        (i02 * c0 + i12 * c1 + i22 * c2) / det);
                    ay[x] = coef;
                    by[x] = mp - coef[0] * m0 - coef[1] * m1 - coef[2] * m2;
                }
            }
        });
    }
    return {a, b};
}

// The colours of one side and of the other seen near each pixel, from the
// pixels `weight` marks on either side: from the widest window of `radii`
// to the narrowest, each overriding the wider ones where it holds at least
// kSupport of marked pixels. `colour` (per side, per channel) is updated in
// place, `seen` (per side) says how much of it came from a window.
void gather(const std::array<cv::Mat, 3>& ch, const std::array<cv::Mat, 2>& weight, std::span<const int> radii,
    std::array<std::array<cv::Mat, 3>, 2>& colour, std::array<cv::Mat, 2>& seen)
{
    // The window sums of both windows in the same maps; let go after them
    // (held on, they raised the road's peak).
    Scratch scratch;
    const cv::Size size = ch[0].size();
    // Both sides at once: the window sums of each side (the weight, then
    // the weighted colours) side by side.
    for (auto radius = radii.rbegin(); radius != radii.rend(); ++radius) {
        const std::vector<cv::Mat> sums = boxMeans(
            8, *radius, size,
            [&](size_t k, const std::function<cv::Mat()>& into) -> cv::Mat {
                const cv::Mat& weightOf = weight[k / 4];
                return k % 4 == 0 ? weightOf : product(into(), ch[k % 4 - 1], weightOf);
            },
            scratch);
        cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
            for (size_t side = 0; side < 2; ++side)
                for (int y = rows.start; y < rows.end; ++y) {
                    const float* w = sums[4 * side].ptr<float>(y);
                    float* s = seen[side].ptr<float>(y);
                    for (int x = 0; x < size.width; ++x) {
                        const float t = std::min(1.0f, w[x] / kSupport);
                        if (t <= 0)
                            continue;
                        for (size_t c = 0; c < 3; ++c) {
                            float& into = colour[side][c].ptr<float>(y)[x];
                            into += t * (sums[4 * side + 1 + c].ptr<float>(y)[x] / w[x] - into);
                        }
                        s[x] += t * (1 - s[x]);
                    }
                }
        });
    }
}

// The alpha of a pixel of `colour`: the filter's (a . colour + b, through
// the curve), moved by `line` towards the pixel's place on the line from the
// background's colour seen nearby to the subject's, as far as the two are
// apart and the mixture of them explains the pixel.
float alphaOf(
    const cv::Vec3f& colour, const cv::Vec3f& a, float b, const cv::Vec3f& fg, const cv::Vec3f& bg, float line)
{
    float alpha = curve(a.dot(colour) + b);
    if (line <= 0)
        return alpha;
    const cv::Vec3f apart = fg - bg;
    const float far = apart.dot(apart);
    const float raw = (colour - bg).dot(apart) / (far + 1e-5f);
    const float along = std::clamp((raw - kDead) / (1 - 2 * kDead), 0.0f, 1.0f);
    const cv::Vec3f miss = colour - bg - along * apart;
    const float trust = far / (far + kApart) * kMiss / (kMiss + miss.dot(miss));
    return alpha + line * trust * (along - alpha);
}

// The alpha of every pixel of the guide copy (its colour planes `ch` over
// the model's roi) by the model so far.
cv::Mat guideAlpha(const std::array<cv::Mat, 3>& ch, const Model& m)
{
    cv::Mat alpha(ch[0].size(), CV_32F);
    cv::parallel_for_(cv::Range(0, alpha.rows), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const auto *a = m.a.ptr<cv::Vec3f>(y), *f = m.fg.ptr<cv::Vec3f>(y), *g = m.bg.ptr<cv::Vec3f>(y);
            const float *b = m.b.ptr<float>(y), *l = m.line.ptr<float>(y);
            const float *c0 = ch[0].ptr<float>(y), *c1 = ch[1].ptr<float>(y), *c2 = ch[2].ptr<float>(y);
            float* o = alpha.ptr<float>(y);
            for (int x = 0; x < alpha.cols; ++x)
                o[x] = alphaOf({c0[x], c1[x], c2[x]}, a[x], b[x], f[x], g[x], l[x]);
        }
    });
    return alpha;
}

// The model's coefficients from those of each window (a, b): solid well
// inside the region and clear well outside it, whatever the photo shows
// there, then each pixel's the mean of its windows' (radius r).
void settle(cv::Mat& a, cv::Mat& b, const cv::Mat& inner, const cv::Mat& farOut, int r, Model& m)
{
    a.setTo(cv::Scalar::all(0), inner);
    b.setTo(1, inner);
    a.setTo(cv::Scalar::all(0), farOut);
    b.setTo(0, farOut);
    const std::vector<cv::Mat> means = boxMeans(2, r, [&](size_t k) { return k == 0 ? a : b; });
    m.a = means[0];
    m.b = means[1];
}

// The subject's and the background's colours seen near each pixel of the
// band and how far the line between them is trusted (in the band only,
// where both sides were seen). First from the pixels the region is sure of
// (further than kLineBand from its edge) on either side; then again from the
// pixels that alpha calls solid or clear, in narrower windows: those lie
// closer to the edge, where the subject's colour (a dark seam, a shadow) is
// often not the one further inside.
void seenColours(const std::array<cv::Mat, 3>& ch, const cv::Mat& toEdge, const cv::Mat& onRoi, Model& m)
{
    const cv::Size size = toEdge.size();
    std::array<cv::Mat, 2> weight; // sure subject, sure background (0 or 1)
    // Per side: the colour so far (the pixel's own where no window saw
    // that side) and how much of it comes from a window.
    std::array<std::array<cv::Mat, 3>, 2> colour;
    std::array<cv::Mat, 2> seen;
    {
        const cv::Mat sure = toEdge > kLineBand;
        // Each map made on a core of its own.
        cv::parallel_for_(
            cv::Range(0, 8),
            [&](const cv::Range& range) {
                for (int k = range.start; k < range.end; ++k) {
                    const auto at = static_cast<size_t>(k);
                    if (at < 6) {
                        colour[at / 3][at % 3] = ch[at % 3].clone();
                        continue;
                    }
                    const size_t side = at - 6;
                    cv::Mat(side == 0 ? sure & onRoi : sure & ~onRoi).convertTo(weight[side], CV_32F, 1.0 / 255);
                    seen[side] = cv::Mat::zeros(size, CV_32F);
                }
            },
            8);
    }
    gather(ch, weight, kLineRadii, colour, seen);
    const auto trusted = [&] {
        m.fg.create(size, CV_32FC3);
        m.bg.create(size, CV_32FC3);
        m.line.create(size, CV_32F);
        cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
            for (int y = rows.start; y < rows.end; ++y) {
                for (size_t side = 0; side < 2; ++side) {
                    auto* o = (side == 0 ? m.fg : m.bg).ptr<cv::Vec3f>(y);
                    const float *c0 = colour[side][0].ptr<float>(y), *c1 = colour[side][1].ptr<float>(y),
                                *c2 = colour[side][2].ptr<float>(y);
                    for (int x = 0; x < size.width; ++x)
                        o[x] = cv::Vec3f(c0[x], c1[x], c2[x]);
                }
                // Trusted within the band, fading over one pixel beyond it.
                const float *d = toEdge.ptr<float>(y), *s0 = seen[0].ptr<float>(y), *s1 = seen[1].ptr<float>(y);
                float* o = m.line.ptr<float>(y);
                for (int x = 0; x < size.width; ++x)
                    o[x] = std::clamp(kLineBand + 1 - d[x], 0.0f, 1.0f) * s0[x] * s1[x];
            }
        });
    };
    trusted();
    // The pixels the alpha at the guide's size calls solid or clear (the
    // first colours let go meanwhile: they are made again from the planes).
    {
        const cv::Mat alpha = guideAlpha(ch, m);
        m.fg.release();
        m.bg.release();
        m.line.release();
        cv::Mat(alpha >= kSolid).convertTo(weight[0], CV_32F, 1.0 / 255);
        cv::Mat(alpha <= 1 - kSolid).convertTo(weight[1], CV_32F, 1.0 / 255);
    }
    gather(ch, weight, kNearRadii, colour, seen);
    trusted();
}

// `out` (the overturned pixels) with those of `leans` that the background
// (off in `on`, or overturned) runs on into, see kRunOnStep. (`leans` and
// `out` continuous, of `on`'s size.)
void runOn(const std::array<cv::Mat, 3>& ch, const cv::Mat& on, const cv::Mat& leans, cv::Mat& out)
{
    const int w = on.cols, n = on.cols * on.rows;
    const auto colourAt = [&](int i) {
        const int y = i / w, x = i % w;
        return cv::Vec3f(ch[0].ptr<float>(y)[x], ch[1].ptr<float>(y)[x], ch[2].ptr<float>(y)[x]);
    };
    const auto open = [&](int i) { return leans.data[i] && !out.data[i]; };
    const auto neighbours = [&](int i) {
        const int x = i % w;
        return std::array<int, 4>{x > 0 ? i - 1 : -1, x + 1 < w ? i + 1 : -1, i - w, i + w < n ? i + w : -1};
    };
    // Breadth first from the background beside them, so that the steps are
    // the fewest.
    std::vector<int> queue;
    for (int i = 0; i < n; ++i) {
        const bool off = (on.ptr<uchar>(i / w)[i % w] != 0) == (out.data[i] != 0);
        if (off && std::ranges::any_of(neighbours(i), [&](int j) { return j >= 0 && open(j); }))
            queue.push_back(i);
    }
    std::vector<uchar> steps(static_cast<size_t>(n), 0);
    for (size_t q = 0; q < queue.size(); ++q) {
        const int i = queue[q];
        if (steps[static_cast<size_t>(i)] >= kRunOnSteps)
            continue;
        const cv::Vec3f colour = colourAt(i);
        for (const int j : neighbours(i)) {
            if (j < 0 || !open(j))
                continue;
            const cv::Vec3f d = colourAt(j) - colour;
            if (std::max({std::abs(d[0]), std::abs(d[1]), std::abs(d[2])}) > kRunOnStep)
                continue;
            steps[static_cast<size_t>(j)] = static_cast<uchar>(steps[static_cast<size_t>(i)] + 1);
            out.data[j] = 255;
            queue.push_back(j);
        }
    }
}

// Of the pixels `unsure` marks, those whose colour is far more often seen on
// the other side: marked subject (`on`) of the colours of the sure
// background (`sureOff`), marked background of those of the sure subject
// (`sureOn`).
cv::Mat overturnable(const std::array<cv::Mat, 3>& ch, const cv::Mat& unsure, const cv::Mat& on, const cv::Mat& sureOn,
    const cv::Mat& sureOff)
{
    constexpr int n = ColourCounts::kLevels;
    const cv::Size size = unsure.size();
    const auto binOf = [&](int y, int x) {
        const auto level = [&](size_t c) { return std::min(n - 1, static_cast<int>(ch[c].ptr<float>(y)[x] * n)); };
        return static_cast<size_t>((level(0) * n + level(1)) * n + level(2));
    };
    // Counted in stripes of rows on every core, then added up (whole
    // counts: the sums are exact in any order).
    constexpr int kStripes = 16;
    std::vector<ColourCounts> subjects(kStripes), backgrounds(kStripes);
    cv::parallel_for_(cv::Range(0, kStripes), [&](const cv::Range& stripes) {
        for (int k = stripes.start; k < stripes.end; ++k) {
            ColourCounts &subject = subjects[static_cast<size_t>(k)], &background = backgrounds[static_cast<size_t>(k)];
            for (int y = size.height * k / kStripes; y < size.height * (k + 1) / kStripes; ++y) {
                const uchar *s = sureOn.ptr<uchar>(y), *b = sureOff.ptr<uchar>(y);
                for (int x = 0; x < size.width; ++x) {
                    if (s[x])
                        subject.add(binOf(y, x));
                    else if (b[x])
                        background.add(binOf(y, x));
                }
            }
        }
    });
    ColourCounts subject, background;
    for (size_t k = 0; k < kStripes; ++k) {
        subject += subjects[k];
        background += backgrounds[k];
    }
    cv::Mat out(size, CV_8U);
    // Marked subject of colours more often the background's: where the
    // background may run on.
    cv::Mat leans = cv::Mat::zeros(size, CV_8U);
    cv::parallel_for_(cv::Range(0, size.height), [&](const cv::Range& rows) {
        for (int y = rows.start; y < rows.end; ++y) {
            const uchar *u = unsure.ptr<uchar>(y), *o = on.ptr<uchar>(y);
            uchar *into = out.ptr<uchar>(y), *l = leans.ptr<uchar>(y);
            for (int x = 0; x < size.width; ++x) {
                if (!u[x]) {
                    into[x] = 0;
                    continue;
                }
                const size_t bin = binOf(y, x);
                const double ofSubject = subject.share(bin), ofBackground = background.share(bin);
                into[x] = (o[x] ? ofBackground > kOverturn * ofSubject : ofSubject > kOverturnBackground * ofBackground)
                    ? 255
                    : 0;
                l[x] = o[x] && !into[x] && ofBackground >= kRunOnShare * ofSubject ? 255 : 0;
            }
        }
    });
    runOn(ch, on, leans, out);
    return out;
}

Model model(const cv::Mat& mid, const cv::Mat& region)
{
    // The region's values between solid and clear mark where it is unsure.
    cv::Mat p;
    cv::Mat(region >= 128).convertTo(p, CV_32F, 1.0 / 255);
    cv::resize(p, p, mid.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat on = p >= 0.5f;
    cv::Mat unsure;
    cv::resize((region > 0) & (region < 255), unsure, mid.size(), 0, 0, cv::INTER_NEAREST);
    const int r = std::max(2, std::max(mid.cols, mid.rows) / kRadiusShare);
    // Outside the band the alpha is the region's: solid or clear.
    Model m;
    m.on = on;
    const cv::Rect roi = bandAround(on, 6 * r);
    m.roi = roi;
    if (roi.empty())
        return m;

    // The guide's colour planes, blue green red in 0..1.
    std::array<cv::Mat, 3> ch;
    {
        std::array<cv::Mat, 4> planes;
        cv::split(mid(roi), planes.data());
        for (size_t c = 0; c < 3; ++c)
            planes[c].convertTo(ch[c], CV_32F, 1.0 / 255);
    }

    // Where the region is sure: more than kUnsure inside or outside its edge.
    cv::Mat onRoi = on(roi);
    cv::Mat pr = p(roi);
    // Where the region is unsure and the photo's colours are far more often
    // those of the other side, the other side's (the background seen through
    // a gap the region filled): the filter and the line then decide there as
    // along any edge.
    if (const cv::Mat unsureRoi = unsure(roi); cv::countNonZero(unsureRoi) > 0) {
        const cv::Mat open = overturnable(ch, unsureRoi, onRoi, onRoi & ~unsureRoi, ~onRoi & ~unsureRoi);
        const cv::Mat becomeOff = open & onRoi, becomeOn = open & ~onRoi;
        onRoi.setTo(0, becomeOff);
        onRoi.setTo(255, becomeOn);
        pr.setTo(0, becomeOff);
        pr.setTo(1, becomeOn);
    }
    cv::Mat toOff, toOn;
    cv::parallel_for_(
        cv::Range(0, 2),
        [&](const cv::Range& range) {
            for (int k = range.start; k < range.end; ++k) {
                if (k == 0)
                    cv::distanceTransform(onRoi, toOff, cv::DIST_L2, cv::DIST_MASK_5);
                else
                    cv::distanceTransform(~onRoi, toOn, cv::DIST_L2, cv::DIST_MASK_5);
            }
        },
        2);
    cv::Mat w;
    cv::Mat((toOff > kUnsure) | (toOn > kUnsure)).convertTo(w, CV_32F, 1.0 / 255);
    // Well inside the region solid, well outside clear, whatever the photo
    // shows there: the transition stays near the region's edge.
    // (Distances rather than an erosion and a dilation by a disc: those take
    // ten times as long at this radius.)
    const cv::Mat inner = toOff > 2 * r, farOut = toOn > 2 * r;
    // The distance to the region's edge, from either side.
    cv::Mat toEdge = toOff + toOn;
    toOff.release();
    toOn.release();

    // The colour guided filter (He, Sun, Tang), fitted to the sure pixels
    // only (a window of unsure ones only keeps the region's own value).
    auto [a, b] = fitLinear(ch, pr, w, r, kGuideEps);
    w.release();
    settle(a, b, inner, farOut, r, m);
    // Then in the band the alpha on the line between the colours seen on
    // either side; and the alpha at the guide's size so made carried to
    // every pixel of the photo by a narrow guided filter of it, whose
    // coefficients follow the photo's colours without the grain of single
    // pixels.
    seenColours(ch, toEdge, onRoi, m);
    toEdge.release();
    m.alpha = guideAlpha(ch, m);
    auto [near, offset] = fitLinear(ch, m.alpha, cv::Mat::ones(roi.size(), CV_32F), kCarry, kCarryEps);
    settle(near, offset, inner, farOut, kCarry, m);
    return m;
}

// One row of the model's maps at the photo's row y (interpolated between
// the two nearest rows of the guide copy).
struct RowMaps {
    std::vector<cv::Vec3f> a;
    std::vector<float> b;
    std::vector<int> level; // 255 or 0 where the alpha is that whatever the pixel, else -1
    int y0 = 0, y1 = 0;
    float wy = 0;
};

void rowAt(const Model& m, int y, int height, RowMaps& row)
{
    const int gw = m.on.cols, gh = m.on.rows;
    const float fy = std::clamp((y + 0.5f) * gh / height - 0.5f, 0.0f, gh - 1.0f);
    const int y0 = static_cast<int>(fy), y1 = std::min(y0 + 1, gh - 1);
    const float wy = fy - static_cast<float>(y0);
    const uchar* on = m.on.ptr<uchar>(y0);
    for (int x = 0; x < gw; ++x) {
        const auto i = static_cast<size_t>(x);
        row.a[i] = cv::Vec3f();
        row.b[i] = on[x] ? 1.0f : 0.0f;
        row.level[i] = on[x] ? 255 : 0;
    }
    row.y0 = y0;
    row.y1 = y1;
    row.wy = wy;
    const cv::Rect& roi = m.roi;
    if (y0 < roi.y || y1 >= roi.br().y)
        return;
    const auto *a0 = m.a.ptr<cv::Vec3f>(y0 - roi.y), *a1 = m.a.ptr<cv::Vec3f>(y1 - roi.y);
    const float *b0 = m.b.ptr<float>(y0 - roi.y), *b1 = m.b.ptr<float>(y1 - roi.y);
    for (int x = 0; x < roi.width; ++x) {
        const auto i = static_cast<size_t>(roi.x + x);
        row.a[i] = a0[x] + wy * (a1[x] - a0[x]);
        row.b[i] = b0[x] + wy * (b1[x] - b0[x]);
        const bool flat = std::abs(row.a[i][0]) + std::abs(row.a[i][1]) + std::abs(row.a[i][2]) < kFlat;
        row.level[i] = flat && row.b[i] > 1 - kFlat ? 255 : (flat && row.b[i] < kFlat ? 0 : -1);
    }
}

// The colours seen inside and outside at guide column x of the row, and
// the alpha there at the guide's size.
// (Only in the band, which lies inside the model's roi.)
struct Seen {
    cv::Vec3f fg, bg;
    float alpha = 0;
};

Seen seenAt(const Model& m, const RowMaps& row, int x)
{
    const int y0 = row.y0 - m.roi.y, y1 = row.y1 - m.roi.y, at = x - m.roi.x;
    const cv::Vec3f f0 = m.fg.at<cv::Vec3f>(y0, at), f1 = m.fg.at<cv::Vec3f>(y1, at);
    const cv::Vec3f g0 = m.bg.at<cv::Vec3f>(y0, at), g1 = m.bg.at<cv::Vec3f>(y1, at);
    const float a0 = m.alpha.at<float>(y0, at), a1 = m.alpha.at<float>(y1, at);
    return {f0 + row.wy * (f1 - f0), g0 + row.wy * (g1 - g0), a0 + row.wy * (a1 - a0)};
}

// The model applied to every pixel of `bgra`, row by row on every core,
// without a full-size copy of anything. Most of a photo is well inside or
// well outside the subject, where the coefficients say solid or clear
// whatever the pixel: those runs are filled without reading the colours.
// `write(o, px, x, alpha, colour, fg, bg)` writes one pixel of the band;
// `fill(o, px, from, to, level)` a run of solid or clear pixels.
template <typename Write, typename Fill>
void apply(const cv::Mat& bgra, const Model& m, cv::Mat& out, Write write, Fill fill)
{
    const int width = bgra.cols, height = bgra.rows;
    const int gw = m.on.cols;
    // Photo columns [firstPixel[l], firstPixel[l + 1]) lie between guide columns l and l + 1.
    std::vector<int> firstPixel(static_cast<size_t>(gw) + 1, width);
    std::vector<float> wx(static_cast<size_t>(width));
    for (int x = width - 1; x >= 0; --x) {
        const float fx = std::clamp((x + 0.5f) * gw / width - 0.5f, 0.0f, gw - 1.0f);
        const int left = static_cast<int>(fx);
        firstPixel[static_cast<size_t>(left)] = x;
        wx[static_cast<size_t>(x)] = fx - static_cast<float>(left);
    }
    for (int l = gw - 1; l >= 0; --l)
        firstPixel[static_cast<size_t>(l)]
            = std::min(firstPixel[static_cast<size_t>(l)], firstPixel[static_cast<size_t>(l) + 1]);
    cv::parallel_for_(cv::Range(0, height), [&](const cv::Range& rows) {
        const auto n = static_cast<size_t>(gw);
        RowMaps row{std::vector<cv::Vec3f>(n), std::vector<float>(n), std::vector<int>(n)};
        for (int y = rows.start; y < rows.end; ++y) {
            rowAt(m, y, height, row);
            const uchar* px = bgra.ptr<uchar>(y);
            uchar* o = out.ptr<uchar>(y);
            for (int l = 0; l < gw; ++l) {
                const auto left = static_cast<size_t>(l), right = static_cast<size_t>(std::min(l + 1, gw - 1));
                const int from = firstPixel[left], to = firstPixel[left + 1];
                if (from >= to)
                    continue;
                if (row.level[left] >= 0 && row.level[left] == row.level[right]) {
                    fill(o, px, from, to, row.level[left]);
                    continue;
                }
                const Seen l0 = seenAt(m, row, l), l1 = seenAt(m, row, static_cast<int>(right));
                for (int x = from; x < to; ++x) {
                    const float w = wx[static_cast<size_t>(x)];
                    const cv::Vec3f a = row.a[left] + w * (row.a[right] - row.a[left]);
                    const float b = row.b[left] + w * (row.b[right] - row.b[left]);
                    const cv::Vec3f colour(px[4 * x] / 255.0f, px[4 * x + 1] / 255.0f, px[4 * x + 2] / 255.0f);
                    const cv::Vec3f fg = l0.fg + w * (l1.fg - l0.fg), bg = l0.bg + w * (l1.bg - l0.bg);
                    const float coarse = l0.alpha + w * (l1.alpha - l0.alpha);
                    const float alpha = coarse >= 1 - kSnap ? 1.0f
                        : coarse <= kSnap                   ? 0.0f
                                                            : std::clamp(a.dot(colour) + b, 0.0f, 1.0f);
                    write(o, px, x, alpha, colour, fg, bg);
                }
            }
        }
    });
}

uchar byte(float v)
{
    return static_cast<uchar>(std::lround(255.0f * std::clamp(v, 0.0f, 1.0f)));
}

} // namespace

void alpha(const cv::Mat& bgra, const cv::Mat& region, cv::Mat& out)
{
    const Model m = model(SubjectMatte::copyWithLongSide(bgra, kGuideLong), region);
    apply(
        bgra, m, out,
        [](uchar* o, const uchar*, int x, float a, const cv::Vec3f&, const cv::Vec3f&, const cv::Vec3f&) {
            o[x] = byte(a);
        },
        [](uchar* o, const uchar*, int from, int to, int level) {
            std::fill(o + from, o + to, static_cast<uchar>(level));
        });
}

void cutOut(const cv::Mat& bgra, const cv::Mat& region, cv::Mat& out)
{
    const Model m = model(SubjectMatte::copyWithLongSide(bgra, kGuideLong), region);
    apply(
        bgra, m, out,
        [](uchar* o, const uchar* px, int x, float a, const cv::Vec3f& colour, const cv::Vec3f& fg,
            const cv::Vec3f& bg) {
            uchar* d = o + 4 * x;
            const uchar level = byte(a);
            if (level == 255 || level == 0) {
                // Solid or clear as inside or away from the edge: the photo's pixel, or nothing.
                for (int c = 0; c < 4; ++c)
                    d[c] = level == 255 ? px[4 * x + c] : uchar(0);
                return;
            }
            const uchar own = px[4 * x + 3];
            if (own < 255) {
                // A photo with its own transparency: its premultiplied pixel scaled by the alpha.
                for (int c = 0; c < 4; ++c)
                    d[c] = byte(px[4 * x + c] / 255.0f * a);
                return;
            }
            // The subject's colour where the photo shows it mixed with the
            // background: the colour seen inside, corrected by what the
            // mixture leaves unexplained.
            const cv::Vec3f f = fg + a * (colour - a * fg - (1 - a) * bg);
            for (int c = 0; c < 3; ++c)
                d[c] = byte(std::clamp(f[c], 0.0f, 1.0f) * a);
            d[3] = byte(a);
        },
        [](uchar* o, const uchar* px, int from, int to, int level) {
            if (level == 0) {
                std::fill(o + 4 * from, o + 4 * to, uchar(0));
                return;
            }
            if (o != px) // else cut out in place: the pixels are already there
                std::copy(px + 4 * from, px + 4 * to, o + 4 * from);
        });
}

} // namespace SubjectEdge
