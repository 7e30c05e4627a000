/*
 * Makes photographs whose people have an exactly known alpha, and scores a cut-out against that
 * alpha. The scene list is built once, on first use, and make() draws a scene's pastes over its
 * background in list order. Each paste updates the photo, the people's common mask and the visible
 * part of earlier people in step, so the three stay aligned. Grain is added last, to the photo
 * alone. measure() then compares the result with an alpha mask of the same size, such as alphaOf()
 * reads from a cut-out picture.
 */
#include "CutoutScenes.h"

#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>

namespace cutoutscenes {

namespace {

std::vector<Scene> build()
{
    // Passes person = false: such a paste hides people drawn before it but adds nothing to the
    // truth.
    const auto thing = [](const char* source, double x, double bottom, double height, bool mirrored = false) {
        return Paste{source, x, bottom, height, mirrored, false};
    };
    // Keeps the source rows from the top down to keepBottom and rests the cut edge on the frame's
    // lower edge. The height is that of the kept piece: 0.75 with keepBottom 0.5 makes the upper
    // half of the picture fill three quarters of the frame.
    const auto half = [](const char* source, double x, double height, double keepBottom, bool mirrored = false) {
        return Paste{source, x, 1.0, height, mirrored, true, 0.0, keepBottom};
    };
    // Order within a scene is depth, as later pastes cover earlier ones. "three at depths"
    // therefore goes from the smallest figure, 0.35 high, to the largest, 0.85.
    std::vector<Scene> list = {
        {"single, forest", "path", true, {{"fireman-a", 0.5, 0.95, 0.8}}},
        {"single, portrait, pier", "coldripple", false, {{"fireman-b", 0.5, 0.97, 0.8}}},
        {"half body, portrait, building", "grey", false, {half("fireman-a", 0.5, 0.75, 0.5)}},
        {"head and shoulders, leaves", "fallenleaf", true, {half("fireman-b", 0.45, 0.9, 0.35)}},
        {"pair, deck", "bythewater", true, {{"fireman-a", 0.35, 0.95, 0.75}, {"fireman-b", 0.65, 0.95, 0.75, true}}},
        {"three at depths, boats", "eveningglow", true,
            {{"fireman-a", 0.8, 0.7, 0.35, true}, {"fireman-b", 0.55, 0.8, 0.55}, {"fireman-a", 0.25, 0.98, 0.85}}},
        {"four in a row, cups", "colorfulcups", true,
            {{"fireman-a", 0.15, 0.9, 0.6}, {"fireman-b", 0.38, 0.9, 0.6}, {"fireman-a", 0.62, 0.9, 0.6, true},
                {"fireman-b", 0.85, 0.9, 0.6, true}}},
        {"person and kangaroo, forest", "path", true,
            {{"fireman-a", 0.35, 0.95, 0.7}, thing("kangaroo", 0.72, 0.92, 0.45)}},
        {"cut by the frame, leaves", "fallenleaf", true,
            {{"fireman-a", 0.02, 0.98, 0.9}, {"fireman-b", 0.98, 0.98, 0.9, true}, {"fireman-b", 0.5, 1.2, 0.7}}},
        {"pair and bear, portrait, boats", "eveningglow", false,
            {thing("bear", 0.72, 0.95, 0.22), {"fireman-a", 0.3, 0.97, 0.6}, {"fireman-b", 0.55, 0.9, 0.45, true}}},
        {"close-up, portrait, forest", "path", false, {half("fireman-b", 0.45, 1.0, 0.42)}},
        // Close-ups cut below and at the side on a dark and a busy ground.
        {"close-up, portrait, boats, tank cut", "eveningglow", false, {half("fireman-b", 0.6, 1.0, 0.45)}},
        {"close-up, landscape, leaves, tank cut", "fallenleaf", true, {half("fireman-a", 0.25, 1.05, 0.5, true)}},
        {"close-up, landscape, forest, tank cut", "path", true, {half("fireman-a", 0.7, 1.1, 0.45)}},
        {"no person: bear and memorial", "coldripple", true,
            {thing("bear", 0.3, 0.9, 0.3), thing("roll-call", 0.7, 0.95, 0.7)}},
        {"no person: drum kit and cello", "grey", false,
            {thing("drumkit", 0.4, 0.95, 0.3), thing("cello", 0.75, 0.9, 0.5)}},
    };
    Scene six{"six in a row, forest", "path", true, {}};
    // The frame is split into six equal columns with a figure centred in each, from 0.083 to
    // 0.917; the right-hand three are mirrored.
    for (int i = 0; i < 6; ++i)
        six.pastes.push_back({i % 2 ? "fireman-b" : "fireman-a", (i + 0.5) / 6, 0.9, 0.45, i >= 3});
    list.push_back(six);
    Scene eight{"eight in two rows, building", "grey", true, {}};
    // The back row comes first so that the front row covers it: it spans 0.27 to 0.62 of the
    // height, the front row 0.49 to 0.99.
    for (int i = 0; i < 4; ++i)
        eight.pastes.push_back({i % 2 ? "fireman-a" : "fireman-b", 0.14 + i * 0.24, 0.62, 0.35, i < 2});
    for (int i = 0; i < 4; ++i)
        eight.pastes.push_back({i % 2 ? "fireman-b" : "fireman-a", 0.12 + i * 0.25, 0.99, 0.5, i >= 2});
    list.push_back(eight);

    // Held out: close-ups, a large animal behind a person, people overlapping,
    // an animal alone filling the frame.
    list.push_back(
        {"close-up, head and shoulders, leaves", "fallenleaf", true, {half("fireman-b", 0.5, 1.0, 0.3)}, true});
    list.push_back({"close-up, portrait, building", "grey", false, {half("fireman-a", 0.5, 1.05, 0.45, true)}, true});
    // Held out as well, made after the rules for bodies past the frame were
    // chosen: close-ups cut below on dark and busy grounds.
    list.push_back({"close-up, portrait, building, turned", "grey", false, {half("fireman-a", 0.55, 1.1, 0.45)}, true});
    list.push_back(
        {"close-up, portrait, dusk", "eveningglow", false, {half("fireman-a", 0.5, 1.05, 0.45, true)}, true});
    list.push_back(
        {"close-up, other stride, building", "grey", false, {half("fireman-b", 0.5, 1.05, 0.42, true)}, true});
    list.push_back({"close-up, portrait, deck", "bythewater", false, {half("fireman-a", 0.45, 1.05, 0.45)}, true});
    list.push_back({"close-up, landscape, building", "grey", true, {half("fireman-b", 0.4, 1.1, 0.42)}, true});
    // The bear spans 0.1 to 1.1 of the height, so it runs past the lower edge, and it is listed
    // first to stand behind the person.
    list.push_back({"person before a large bear, pier", "coldripple", true,
        {thing("bear", 0.55, 1.1, 1.0), {"fireman-b", 0.3, 0.98, 0.8}}, true});
    list.push_back({"no person: kangaroo filling the frame", "path", false, {thing("kangaroo", 0.5, 1.0, 0.95)}, true});
    Scene overlapping{"five overlapping, cups", "colorfulcups", true, {}, true};
    // Drawn from left to right, so where neighbours meet the right one is in front. Odd figures
    // are smaller and stand higher.
    for (int i = 0; i < 5; ++i)
        overlapping.pastes.push_back(
            {i % 2 ? "fireman-b" : "fireman-a", 0.2 + i * 0.15, i % 2 ? 0.9 : 0.98, i % 2 ? 0.62 : 0.7, i >= 3});
    list.push_back(overlapping);
    Scene crowd{"eight overlapping in two rows, deck", "bythewater", true, {}, true};
    for (int i = 0; i < 4; ++i)
        crowd.pastes.push_back({i % 2 ? "fireman-a" : "fireman-b", 0.2 + i * 0.2, 0.75, 0.45, i < 2});
    for (int i = 0; i < 4; ++i)
        crowd.pastes.push_back({i % 2 ? "fireman-b" : "fireman-a", 0.28 + i * 0.16, 0.99, 0.55, i >= 2});
    list.push_back(crowd);
    return list;
}

// A picture that cannot be read comes back null, which make() tests for. Premultiplied pixels keep
// the colour of transparent areas from bleeding into the edges when the picture is scaled
// smoothly.
QImage source(const QString& dir, const char* name)
{
    return QImage(dir + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)))
        .convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Fine luminance grain, as a camera's sensor leaves it.
void addGrain(QImage& image)
{
    // The fixed seed gives the same grain on every run, so figures from different runs can be
    // compared.
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // Unsigned arithmetic wraps at 32 bits, which the generator relies on.
            seed = seed * 1664525u + 1013904223u;
            // The upper bits are used because the low bits of such a generator repeat quickly. The
            // remainder 0 to 8 becomes -4 to 4.
            const int g = static_cast<int>((seed >> 16) % 9) - 4;
            // One offset for all three channels changes brightness, not hue, until a channel is
            // clamped: 253 + 4 stays at 255.
            line[x] = qRgb(qBound(0, qRed(line[x]) + g, 255), qBound(0, qGreen(line[x]) + g, 255),
                qBound(0, qBlue(line[x]) + g, 255));
        }
    }
}

} // namespace

// Returns an empty Made, with a null photo, if the background or a pasted picture cannot be read.
Made make(const Scene& scene, const QString& sourceDir, int longSide, const QColor& ground)
{
    const int shortSide = longSide * 2 / 3;
    const QSize size = scene.landscape ? QSize(longSide, shortSide) : QSize(shortSide, longSide);
    Made made;
    QImage background(sourceDir + QStringLiteral("/%1.jpg").arg(QString::fromLatin1(scene.background)));
    if (background.isNull())
        return made;
    // The default QColor is invalid and keeps the photograph. The background file must load even
    // when a ground replaces its pixels.
    if (ground.isValid())
        background.fill(ground);
    // Scaled to cover the frame, then cropped from the top left, so any excess is lost at the
    // right or the bottom. A 3:2 landscape picture in a 4000 x 6000 frame becomes 9000 x 6000 and
    // keeps its left 4000 columns.
    made.photo = background.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                     .copy(QRect(QPoint(0, 0), size))
                     .convertToFormat(QImage::Format_RGB32);
    made.truth = cv::Mat::zeros(size.height(), size.width(), CV_8U);
    const QRect frame(QPoint(0, 0), size);
    QPainter painter(&made.photo);
    for (const Paste& paste : scene.pastes) {
        QImage picture = source(sourceDir, paste.source);
        if (picture.isNull())
            return {};
        const int top = static_cast<int>(std::lround(paste.keepTop * picture.height()));
        const int rows = static_cast<int>(std::lround((paste.keepBottom - paste.keepTop) * picture.height()));
        // Cropped before anything is measured, so the height and proportions below are those of
        // the kept rows.
        picture = picture.copy(0, top, picture.width(), rows).mirrored(paste.mirrored, false);
        const int h = static_cast<int>(std::lround(paste.height * size.height()));
        const int w = static_cast<int>(std::lround(static_cast<double>(h) * picture.width() / picture.height()));
        const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The paste is placed by its bottom centre. In a frame 4000 high, a bottom of 0.95 and a
        // height of 0.8 give 3800 - 3200, a top edge at 600.
        const QPoint at(static_cast<int>(std::lround(paste.centreX * size.width() - w / 2.0)),
            static_cast<int>(std::lround(paste.bottom * size.height())) - h);
        painter.drawImage(at, scaled);
        // Clipped to the frame, since the matrix regions below must lie inside it. A paste wholly
        // outside is skipped and not counted as a person.
        const QRect box = QRect(at, scaled.size()) & frame;
        if (box.isEmpty())
            continue;
        cv::Mat alpha(box.height(), box.width(), CV_8U);
        for (int y = 0; y < box.height(); ++y) {
            // Shifts from frame to picture coordinates: with the paste's top at -50, the box
            // starts at 0 and reading starts at row 50.
            const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(box.top() - at.y() + y));
            for (int x = 0; x < box.width(); ++x)
                alpha.at<uchar>(y, x) = static_cast<uchar>(qAlpha(line[box.left() - at.x() + x]));
        }
        const cv::Rect r(box.left(), box.top(), box.width(), box.height());
        // What is pasted later covers what lies under it.
        cv::Mat cover;
        cv::subtract(cv::Scalar::all(255), alpha, cover);
        // A view onto made.truth, not a copy, so the operations below change the full mask.
        cv::Mat truth = made.truth(r);
        cv::multiply(truth, cover, truth, 1.0 / 255);
        // Coverage adds up to solid where people overlap: over a truth of 255, an alpha of 64
        // leaves 191 and adds 64 again. An object stops at the 191.
        if (paste.person)
            cv::add(truth, alpha, truth);
        // Runs before the new person is appended, so nobody is dimmed by their own alpha. The
        // overlap is moved into each box's own coordinates, and the product is written through the
        // view into that person's mask.
        for (Person& earlier : made.people) {
            const QRect overlap = earlier.box & box;
            if (overlap.isEmpty())
                continue;
            cv::Mat v = earlier.visible(cv::Rect(overlap.left() - earlier.box.left(), overlap.top() - earlier.box.top(),
                overlap.width(), overlap.height()));
            cv::multiply(v,
                cover(cv::Rect(
                    overlap.left() - box.left(), overlap.top() - box.top(), overlap.width(), overlap.height())),
                v, 1.0 / 255);
        }
        // The matrix shares its pixels when copied, but alpha is created anew for each paste, so
        // no two people share a mask.
        if (paste.person)
            made.people.push_back({box, alpha});
    }
    // The painter must release the photo before addGrain() writes to its pixels directly.
    painter.end();
    addGrain(made.photo);
    return made;
}

const std::vector<Scene>& all()
{
    // Built on the first call and kept until the program ends, so references to scenes stay valid.
    static const std::vector<Scene> scenes = build();
    return scenes;
}

const Scene& named(const char* name)
{
    // Compares the text, not the pointers. An unknown name ends the program, as there is no scene
    // to refer to.
    for (const Scene& scene : all())
        if (QByteArray(scene.name) == name)
            return scene;
    std::abort();
}

// Rows are read as QRgb without conversion, so the picture must be in a 32-bit ARGB format.
cv::Mat alphaOf(const QImage& cut)
{
    cv::Mat alpha(cut.height(), cut.width(), CV_8U);
    for (int y = 0; y < cut.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
        auto* out = alpha.ptr<uchar>(y);
        for (int x = 0; x < cut.width(); ++x)
            out[x] = static_cast<uchar>(qAlpha(line[x]));
    }
    return alpha;
}

Figures measure(const Made& made, const cv::Mat& alpha)
{
    Figures f;
    f.people = static_cast<int>(made.people.size());
    const cv::Mat truthOn = made.truth >= 128, alphaOn = alpha >= 128;
    const double both = cv::countNonZero(truthOn & alphaOn), either = cv::countNonZero(truthOn | alphaOn);
    // With no people and nothing cut out the score is a perfect 1; with no people but something
    // cut out it is 0.
    f.iou = either > 0 ? both / either : 1.0;
    cv::Mat diff;
    cv::absdiff(alpha, made.truth, diff);
    f.sad = cv::sum(diff)[0] / 255.0 / 1000.0;
    // Distance of each pixel to the people's outline, from either side.
    cv::Mat outside, inside, off;
    // distanceTransform measures the way to the nearest zero pixel, so the mask is inverted to get
    // distances outside the people.
    cv::bitwise_not(truthOn, off);
    cv::distanceTransform(off, outside, cv::DIST_L2, 3);
    cv::distanceTransform(truthOn, inside, cv::DIST_L2, 3);
    // Each distance is zero on the other side of the outline, so both conditions together give a
    // band on either side of it.
    const cv::Mat band = (outside <= kEdgeBand) & (inside <= kEdgeBand);
    f.edge = cv::countNonZero(band) ? cv::mean(diff, band)[0] / 255.0 : 0;
    // About 5 to 95 percent of full alpha.
    const cv::Mat soft = (made.truth >= 13) & (made.truth <= 242);
    f.soft = cv::countNonZero(soft) ? cv::mean(diff, soft)[0] / 255.0 : 0;
    const cv::Mat solid = made.truth == 255;
    f.inside = cv::countNonZero(solid) ? cv::mean(alpha, solid)[0] / 255.0 : 0;
    const cv::Mat far = outside > kEdgeBand;
    const double area = cv::sum(made.truth)[0] / 255.0;
    cv::Mat farAlpha;
    // A masked copy into an empty matrix leaves zeros elsewhere, so the sum counts the far pixels
    // alone.
    alpha.copyTo(farAlpha, far);
    const double kept = cv::sum(farAlpha)[0] / 255.0;
    // Relative to the people's area: 10,000 stray pixels beside 2,000,000 of people give 0.005.
    // Without people the whole frame is the measure.
    f.background = kept / (area > 0 ? area : static_cast<double>(alpha.total()));
    for (const Person& person : made.people) {
        const cv::Mat mine = person.visible >= 128;
        const int count = cv::countNonZero(mine);
        const cv::Mat theirs
            = alpha(cv::Rect(person.box.left(), person.box.top(), person.box.width(), person.box.height())) >= 128;
        // Adds one when half the visible pixels are found: of 1001, 501 are needed. Someone fully
        // covered has a count of 0 and is not kept, though still included in people.
        f.kept += count > 0 && 2 * cv::countNonZero(mine & theirs) >= count;
    }
    return f;
}

} // namespace cutoutscenes
