// The cut-out measured against ground truth. Each scene is made here at 24 MP
// from real photographic cut-outs with their own alpha (bench/cutout, see
// SOURCES.md there) pasted onto real photographs: singles, half-body
// portraits, pairs, groups of up to eight, people cut by the frame, a
// salient animal or object beside them, landscape and portrait. The exact
// alpha of the people is known, so every figure is against truth:
//   IoU      people's alpha >= 0.5 against the cut-out's alpha >= 0.5
//   SAD      sum of |alpha - truth| over the photo, in thousands
//   edge     mean |alpha - truth| within 40 px of the people's outline
//   kept     people of whom at least half (of what is visible) has alpha >= 0.5
//   inside   mean alpha where the truth is 1
//   bg       alpha summed more than 40 px away from every person, as a
//            fraction of the people's area (animals and objects count here)
//   ms       the whole cut-out of the decoded photo (median of three)
// A photo in which the remover finds no subject is measured as the screen
// uses it: the whole photo, uncut. A scene without people is right when the
// remover finds no subject or keeps almost nothing.
// Run: bench_cutout [--save DIR] (writes each scene, truth and alpha as PNG).
#include "compositing/BackgroundRemover.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

const QString kModel = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);
const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);
constexpr int kLong = 6000, kShort = 4000; // 24 MP
constexpr int kEdgeBand = 40;

struct Paste {
    const char* source;
    double centreX; // of the frame's width
    double bottom; // where the picture's bottom edge sits, of the frame's height
    double height; // of the frame's height
    bool mirrored = false;
    bool person = true;
    double keepTop = 0, keepBottom = 1; // rows of the source kept (a half-body crop)
};

struct Scene {
    const char* name;
    const char* background;
    bool landscape;
    std::vector<Paste> pastes;
};

std::vector<Scene> scenes()
{
    const auto thing = [](const char* source, double x, double bottom, double height, bool mirrored = false) {
        return Paste{source, x, bottom, height, mirrored, false};
    };
    const auto half = [](const char* source, double x, double height, double keepBottom, bool mirrored = false) {
        return Paste{source, x, 1.0, height, mirrored, true, 0.0, keepBottom};
    };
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
        {"no person: bear and memorial", "coldripple", true,
            {thing("bear", 0.3, 0.9, 0.3), thing("roll-call", 0.7, 0.95, 0.7)}},
    };
    Scene six{"six in a row, forest", "path", true, {}};
    for (int i = 0; i < 6; ++i)
        six.pastes.push_back({i % 2 ? "fireman-b" : "fireman-a", (i + 0.5) / 6, 0.9, 0.45, i >= 3});
    list.push_back(six);
    Scene eight{"eight in two rows, building", "grey", true, {}};
    for (int i = 0; i < 4; ++i)
        eight.pastes.push_back({i % 2 ? "fireman-a" : "fireman-b", 0.14 + i * 0.24, 0.62, 0.35, i < 2});
    for (int i = 0; i < 4; ++i)
        eight.pastes.push_back({i % 2 ? "fireman-b" : "fireman-a", 0.12 + i * 0.25, 0.99, 0.5, i >= 2});
    list.push_back(eight);
    return list;
}

QImage source(const char* name)
{
    QImage image(kSources + QStringLiteral("/%1.png").arg(QString::fromLatin1(name)));
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s in %s\n", name, qPrintable(kSources));
        std::exit(1);
    }
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

// Fine luminance grain, as a camera's sensor leaves it.
void addGrain(QImage& image)
{
    quint32 seed = 12345;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            seed = seed * 1664525u + 1013904223u;
            const int g = static_cast<int>((seed >> 16) % 9) - 4;
            line[x] = qRgb(qBound(0, qRed(line[x]) + g, 255), qBound(0, qGreen(line[x]) + g, 255),
                qBound(0, qBlue(line[x]) + g, 255));
        }
    }
}

struct Person {
    QRect box; // in the frame
    cv::Mat visible; // CV_8U over box: this person's alpha where nothing pasted later covers it
};

struct Made {
    QImage photo;
    cv::Mat truth; // CV_8U, people only
    std::vector<Person> people;
};

Made make(const Scene& scene)
{
    const QSize size = scene.landscape ? QSize(kLong, kShort) : QSize(kShort, kLong);
    Made made;
    QImage background(kSources + QStringLiteral("/%1.jpg").arg(QString::fromLatin1(scene.background)));
    if (background.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", scene.background);
        std::exit(1);
    }
    made.photo = background.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                     .copy(QRect(QPoint(0, 0), size))
                     .convertToFormat(QImage::Format_RGB32);
    made.truth = cv::Mat::zeros(size.height(), size.width(), CV_8U);
    const QRect frame(QPoint(0, 0), size);
    QPainter painter(&made.photo);
    for (const Paste& paste : scene.pastes) {
        QImage picture = source(paste.source);
        const int top = static_cast<int>(std::lround(paste.keepTop * picture.height()));
        const int rows = static_cast<int>(std::lround((paste.keepBottom - paste.keepTop) * picture.height()));
        picture = picture.copy(0, top, picture.width(), rows).mirrored(paste.mirrored, false);
        const int h = static_cast<int>(std::lround(paste.height * size.height()));
        const int w = static_cast<int>(std::lround(static_cast<double>(h) * picture.width() / picture.height()));
        const QImage scaled = picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const QPoint at(static_cast<int>(std::lround(paste.centreX * size.width() - w / 2.0)),
            static_cast<int>(std::lround(paste.bottom * size.height())) - h);
        painter.drawImage(at, scaled);
        const QRect box = QRect(at, scaled.size()) & frame;
        if (box.isEmpty())
            continue;
        cv::Mat alpha(box.height(), box.width(), CV_8U);
        for (int y = 0; y < box.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(scaled.constScanLine(box.top() - at.y() + y));
            for (int x = 0; x < box.width(); ++x)
                alpha.at<uchar>(y, x) = static_cast<uchar>(qAlpha(line[box.left() - at.x() + x]));
        }
        const cv::Rect r(box.left(), box.top(), box.width(), box.height());
        // What is pasted later covers what lies under it.
        cv::Mat cover;
        cv::subtract(cv::Scalar::all(255), alpha, cover);
        cv::Mat truth = made.truth(r);
        cv::multiply(truth, cover, truth, 1.0 / 255);
        if (paste.person)
            cv::add(truth, alpha, truth);
        for (Person& earlier : made.people) {
            const QRect overlap = earlier.box & box;
            if (overlap.isEmpty())
                continue;
            cv::Mat v = earlier.visible(cv::Rect(overlap.left() - earlier.box.left(), overlap.top() - earlier.box.top(),
                overlap.width(), overlap.height()));
            cv::multiply(v,
                cover(cv::Rect(overlap.left() - box.left(), overlap.top() - box.top(), overlap.width(),
                    overlap.height())),
                v, 1.0 / 255);
        }
        if (paste.person)
            made.people.push_back({box, alpha});
    }
    painter.end();
    addGrain(made.photo);
    return made;
}

struct Figures {
    double iou = 0, sad = 0, edge = 0, inside = 0, background = 0, ms = 0;
    int kept = 0, people = 0;
    bool noSubject = false;
};

Figures measure(const Made& made, const cv::Mat& alpha)
{
    Figures f;
    f.people = static_cast<int>(made.people.size());
    const cv::Mat truthOn = made.truth >= 128, alphaOn = alpha >= 128;
    const double both = cv::countNonZero(truthOn & alphaOn), either = cv::countNonZero(truthOn | alphaOn);
    f.iou = either > 0 ? both / either : 1.0;
    cv::Mat diff;
    cv::absdiff(alpha, made.truth, diff);
    f.sad = cv::sum(diff)[0] / 255.0 / 1000.0;
    // Distance of each pixel to the people's outline, from either side.
    cv::Mat outside, inside, off;
    cv::bitwise_not(truthOn, off);
    cv::distanceTransform(off, outside, cv::DIST_L2, 3);
    cv::distanceTransform(truthOn, inside, cv::DIST_L2, 3);
    const cv::Mat band = (outside <= kEdgeBand) & (inside <= kEdgeBand);
    f.edge = cv::countNonZero(band) ? cv::mean(diff, band)[0] / 255.0 : 0;
    const cv::Mat solid = made.truth == 255;
    f.inside = cv::countNonZero(solid) ? cv::mean(alpha, solid)[0] / 255.0 : 0;
    const cv::Mat far = outside > kEdgeBand;
    const double area = cv::sum(made.truth)[0] / 255.0;
    cv::Mat farAlpha;
    alpha.copyTo(farAlpha, far);
    const double kept = cv::sum(farAlpha)[0] / 255.0;
    f.background = kept / (area > 0 ? area : static_cast<double>(alpha.total()));
    for (const Person& person : made.people) {
        const cv::Mat mine = person.visible >= 128;
        const int count = cv::countNonZero(mine);
        const cv::Mat theirs
            = alpha(cv::Rect(person.box.left(), person.box.top(), person.box.width(), person.box.height())) >= 128;
        f.kept += count > 0 && 2 * cv::countNonZero(mine & theirs) >= count;
    }
    return f;
}

void save(const QString& dir, int index, const Made& made, const cv::Mat& alpha)
{
    const QString stem = QDir(dir).filePath(QStringLiteral("scene%1").arg(index, 2, 10, QLatin1Char('0')));
    made.photo.scaled(made.photo.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(stem + QStringLiteral("-photo.jpg"), "JPEG", 85);
    for (const auto& [suffix, m] : {std::pair{"-truth.png", made.truth}, {"-alpha.png", alpha}}) {
        const QImage grey(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_Grayscale8);
        grey.scaled(grey.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(stem + QLatin1String(suffix));
    }
}

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
}

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    QString saveDir;
    for (int i = 1; i + 1 < argc; ++i)
        if (QByteArray(argv[i]) == "--save")
            saveDir = QString::fromLocal8Bit(argv[i + 1]);
    if (!saveDir.isEmpty())
        QDir().mkpath(saveDir);
    std::printf("load average at start: %s\n", qPrintable(load()));
    std::printf("%-34s %6s %7s %6s %6s %6s %6s %8s\n", "scene", "IoU", "SAD(k)", "edge", "kept", "inside", "bg", "ms");
    Figures total;
    int personScenes = 0, emptyScenesRight = 0, emptyScenes = 0;
    std::vector<double> times;
    const std::vector<Scene> list = scenes();
    for (size_t index = 0; index < list.size(); ++index) {
        const Scene& scene = list[index];
        const Made made = make(scene);
        std::vector<double> runs;
        std::optional<std::expected<QImage, BackgroundRemoverError>> result;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            result = BackgroundRemover::removeBackground(made.photo, kModel);
            runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        cv::Mat alpha(made.truth.size(), CV_8U, cv::Scalar::all(255)); // uncut: the whole photo
        const bool noSubject = !result->has_value();
        if (noSubject && !(result->error() == BackgroundRemover::RemovalError::noMaskGenerated)) {
            std::fprintf(stderr, "%s: %s\n", scene.name, qPrintable(result->error().message()));
            return 1;
        }
        if (!noSubject) {
            const QImage& cut = **result;
            for (int y = 0; y < cut.height(); ++y) {
                const auto* line = reinterpret_cast<const QRgb*>(cut.constScanLine(y));
                auto* out = alpha.ptr<uchar>(y);
                for (int x = 0; x < cut.width(); ++x)
                    out[x] = static_cast<uchar>(qAlpha(line[x]));
            }
        }
        Figures f = measure(made, alpha);
        f.ms = runs[1];
        f.noSubject = noSubject;
        times.push_back(f.ms);
        if (!saveDir.isEmpty())
            save(saveDir, static_cast<int>(index), made, alpha);
        if (made.people.empty()) {
            ++emptyScenes;
            const double keptOfFrame = noSubject ? 0.0 : cv::sum(alpha)[0] / 255.0 / static_cast<double>(alpha.total());
            const bool right = keptOfFrame < 0.01;
            emptyScenesRight += right;
            std::printf("%-34s %s (kept %.3f of the frame)%*s %8.0f\n", scene.name,
                noSubject ? "no subject found" : "subject found", keptOfFrame, 3, "", f.ms);
            continue;
        }
        ++personScenes;
        total.iou += f.iou;
        total.sad += f.sad;
        total.edge += f.edge;
        total.inside += f.inside;
        total.background += f.background;
        total.kept += f.kept;
        total.people += f.people;
        std::printf("%-34s %6.3f %7.1f %6.3f %3d/%-2d %6.3f %6.3f %8.0f%s\n", scene.name, f.iou, f.sad, f.edge, f.kept,
            f.people, f.inside, f.background, f.ms, noSubject ? "  (no subject found: uncut)" : "");
    }
    std::sort(times.begin(), times.end());
    const double n = personScenes;
    std::printf("%-34s %6.3f %7.1f %6.3f %3d/%-2d %6.3f %6.3f %8.0f\n", "mean over scenes with people", total.iou / n,
        total.sad / n, total.edge / n, total.kept, total.people, total.inside / n, total.background / n,
        times[times.size() / 2]);
    std::printf("scenes without people left uncut or empty: %d of %d\n", emptyScenesRight, emptyScenes);
    std::printf("ms per 24 MP photo: median %.0f, slowest %.0f\n", times[times.size() / 2], times.back());
    std::printf("load average at end: %s (16 cores)\n", qPrintable(load()));
    return 0;
}
