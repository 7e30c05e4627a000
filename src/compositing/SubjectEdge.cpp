#include "compositing/SubjectEdge.h"

#include "compositing/SubjectMatte.h"

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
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
// The colours seen inside and outside are gathered over this many windows
// (wider ones average colours from further into the person).
constexpr int kColourWindows = 1;
// The decided region's edge is this close to the photo's at the guide's
// size (the region is decided on a coarser copy): within it the region is
// unsure, and the filter learns the colours of the subject and of the
// background only from the sure pixels on either side.
constexpr float kUnsure = 2.0f;

cv::Mat boxMean(const cv::Mat& m, int r)
{
    cv::Mat out;
    cv::boxFilter(m, out, CV_32F, cv::Size(2 * r + 1, 2 * r + 1), {-1, -1}, true, cv::BORDER_REPLICATE);
    return out;
}

// The window means of the maps `make(k)` gives, k below `count`, a few at
// once: each box filter runs on one core, and a few keep the maps being made
// beside those done within the memory the edge was given.
constexpr int kAtOnce = 4;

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

// a times b (times c), in one new map.
cv::Mat product(const cv::Mat& a, const cv::Mat& b, const cv::Mat& c = cv::Mat())
{
    cv::Mat out;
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
// green red), and where colours are asked, the subject's and the
// background's colours seen nearby.
// Only over the band's bounding box, `roi`: elsewhere the alpha is the
// decided region's own (`on`, at the guide's size).
struct Model {
    cv::Mat on; // CV_8U at the guide's size
    cv::Rect roi;
    cv::Mat a; // CV_32FC3 over roi
    cv::Mat b; // CV_32F over roi
    cv::Mat fg, bg; // CV_32FC3 over roi, empty unless colours are asked
    bool colours = false;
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

Model model(const cv::Mat& mid, const cv::Mat& region, bool colours)
{
    cv::Mat p;
    region.convertTo(p, CV_32F, 1.0 / 255);
    cv::resize(p, p, mid.size(), 0, 0, cv::INTER_LINEAR);
    const cv::Mat on = p >= 0.5f;
    const int r = std::max(2, std::max(mid.cols, mid.rows) / kRadiusShare);
    const int rc = kColourWindows * r;
    // Outside the band the alpha is the region's: solid or clear.
    Model m;
    m.on = on;
    m.colours = colours;
    const cv::Rect roi = bandAround(on, 4 * r + 2 * rc);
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
    const cv::Mat pr = p(roi);

    // Where the region is sure: more than kUnsure inside or outside its edge.
    const cv::Mat onRoi = on(roi);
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
    toOff.release();
    toOn.release();

    // The colour guided filter (He, Sun, Tang): per window, alpha as a linear
    // function of the photo's colour, fitted to the sure pixels only (a
    // window of unsure ones only keeps the region's own value). The window
    // sums of the weight, of p, of each colour, of each colour times p and of
    // each pair of colours (rr, rg, rb, gg, gb, bb in channel order), all
    // weighted.
    constexpr std::array<std::pair<size_t, size_t>, 6> kPairs{{{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}}};
    std::vector<cv::Mat> sums = boxMeans(14, r, [&](size_t k) -> cv::Mat {
        if (k == 0)
            return w;
        if (k == 1)
            return product(pr, w);
        if (k < 5)
            return product(ch[k - 2], w);
        if (k < 8)
            return product(ch[k - 5], pr, w);
        const auto [i, j] = kPairs[k - 8];
        return product(ch[i], ch[j], w);
    });
    w.release();
    cv::Mat a(roi.size(), CV_32FC3), b(roi.size(), CV_32F);
    cv::parallel_for_(cv::Range(0, roi.height), [&](const cv::Range& rows) {
        std::array<const float*, 14> s{};
        for (int y = rows.start; y < rows.end; ++y) {
            auto* ay = a.ptr<cv::Vec3f>(y);
            float* by = b.ptr<float>(y);
            for (size_t k = 0; k < s.size(); ++k)
                s[k] = sums[k].ptr<float>(y);
            for (int x = 0; x < roi.width; ++x) {
                const float toMean = 1.0f / (s[0][x] + 1e-4f);
                const float mp = s[1][x] * toMean;
                const float m0 = s[2][x] * toMean, m1 = s[3][x] * toMean, m2 = s[4][x] * toMean;
                const float c0 = s[5][x] * toMean - m0 * mp, c1 = s[6][x] * toMean - m1 * mp,
                            c2 = s[7][x] * toMean - m2 * mp;
                const float s00 = s[8][x] * toMean - m0 * m0 + kGuideEps, s01 = s[9][x] * toMean - m0 * m1,
                            s02 = s[10][x] * toMean - m0 * m2, s11 = s[11][x] * toMean - m1 * m1 + kGuideEps,
                            s12 = s[12][x] * toMean - m1 * m2, s22 = s[13][x] * toMean - m2 * m2 + kGuideEps;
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
    sums.clear();
    a.setTo(cv::Scalar::all(0), inner);
    b.setTo(1, inner);
    a.setTo(cv::Scalar::all(0), farOut);
    b.setTo(0, farOut);
    {
        const std::vector<cv::Mat> means = boxMeans(2, r, [&](size_t k) { return k == 0 ? a : b; });
        m.a = means[0];
        m.b = means[1];
    }
    if (!colours)
        return m;

    // The colours seen on either side of the edge (Forte and Pitie's blur
    // fusion): the photo's colour weighted by the alpha, and by its rest.
    cv::Mat alpha1(roi.size(), CV_32F);
    for (int y = 0; y < roi.height; ++y) {
        const auto* ay = m.a.ptr<cv::Vec3f>(y);
        const float* by = m.b.ptr<float>(y);
        const float *g0 = ch[0].ptr<float>(y), *g1 = ch[1].ptr<float>(y), *g2 = ch[2].ptr<float>(y);
        float* o = alpha1.ptr<float>(y);
        for (int x = 0; x < roi.width; ++x)
            o[x] = curve(ay[x][0] * g0[x] + ay[x][1] * g1[x] + ay[x][2] * g2[x] + by[x]);
    }
    const cv::Mat rest = 1.0f - alpha1;
    // The window sums of alpha and of its rest, then of each colour weighted by either.
    const std::vector<cv::Mat> seen = boxMeans(8, rc, [&](size_t k) -> cv::Mat {
        const cv::Mat& by = k % 2 ? rest : alpha1;
        return k < 2 ? by : product(ch[(k - 2) / 2], by);
    });
    const cv::Mat weightIn = seen[0] + 1e-5f, weightOut = seen[1] + 1e-5f;
    std::array<cv::Mat, 3> fg, bg;
    for (size_t c = 0; c < 3; ++c) {
        fg[c] = seen[2 + 2 * c] / weightIn;
        bg[c] = seen[3 + 2 * c] / weightOut;
    }
    cv::merge(fg.data(), 3, m.fg);
    cv::merge(bg.data(), 3, m.bg);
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

// The colours seen inside and outside at guide column x of the row.
// (Only in the band, which lies inside the model's roi.)
void coloursAt(const Model& m, const RowMaps& row, int x, cv::Vec3f& fg, cv::Vec3f& bg)
{
    const int y0 = row.y0 - m.roi.y, y1 = row.y1 - m.roi.y, at = x - m.roi.x;
    const cv::Vec3f f0 = m.fg.at<cv::Vec3f>(y0, at), f1 = m.fg.at<cv::Vec3f>(y1, at);
    const cv::Vec3f g0 = m.bg.at<cv::Vec3f>(y0, at), g1 = m.bg.at<cv::Vec3f>(y1, at);
    fg = f0 + row.wy * (f1 - f0);
    bg = g0 + row.wy * (g1 - g0);
}

// The model applied to every pixel of `bgra`, row by row on every core,
// without a full-size copy of anything. Most of a photo is well inside or
// well outside the subject, where the coefficients say solid or clear
// whatever the pixel: those runs are filled without reading the colours.
// `write(o, px, x, alpha, fg, bg)` writes one pixel of the band;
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
    const bool colours = m.colours && !m.fg.empty();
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
                cv::Vec3f fgLeft, bgLeft, fgRight, bgRight;
                if (colours) {
                    coloursAt(m, row, l, fgLeft, bgLeft);
                    coloursAt(m, row, static_cast<int>(right), fgRight, bgRight);
                }
                for (int x = from; x < to; ++x) {
                    const float w = wx[static_cast<size_t>(x)];
                    const cv::Vec3f a = row.a[left] + w * (row.a[right] - row.a[left]);
                    const float b = row.b[left] + w * (row.b[right] - row.b[left]);
                    const cv::Vec3f colour(px[4 * x] / 255.0f, px[4 * x + 1] / 255.0f, px[4 * x + 2] / 255.0f);
                    const float alpha = curve(a.dot(colour) + b);
                    if (colours)
                        write(
                            o, px, x, alpha, colour, fgLeft + w * (fgRight - fgLeft), bgLeft + w * (bgRight - bgLeft));
                    else
                        write(o, px, x, alpha, colour, cv::Vec3f(), cv::Vec3f());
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
    const Model m = model(SubjectMatte::copyWithLongSide(bgra, kGuideLong), region, false);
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
    const Model m = model(SubjectMatte::copyWithLongSide(bgra, kGuideLong), region, true);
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
