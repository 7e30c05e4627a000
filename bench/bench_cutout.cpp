// The cut-out measured against ground truth. Each scene is made here at 24 MP
// from real photographic cut-outs with their own alpha (bench/cutout, see
// SOURCES.md there) pasted onto real photographs: singles, half-body
// portraits, pairs, groups of up to eight, people cut by the frame, a
// salient animal or object beside them, landscape and portrait. The exact
// alpha of the people is known, so every figure is against truth:
//   IoU      people's alpha >= 0.5 against the cut-out's alpha >= 0.5
//   SAD      sum of |alpha - truth| over the photo, in thousands
//   edge     mean |alpha - truth| within 40 px of the people's outline
//   soft     the same where the truth is neither clear nor solid (hair, soft edges)
//   kept     people of whom at least half (of what is visible) has alpha >= 0.5
//   inside   mean alpha where the truth is 1
//   bg       alpha summed more than 40 px away from every person, as a
//            fraction of the people's area (animals and objects count here)
//   ms       the whole cut-out of the decoded photo (median of three)
// A photo in which the remover finds no subject is measured as the screen
// uses it: the whole photo, uncut. A scene without people is right when the
// remover finds no subject or keeps almost nothing.
// Run: bench_cutout [--only TEXT] [--save DIR] [--ramp] (only the scenes whose name has TEXT; --save writes each
// scene, its truth, each person, the alpha and where the alpha is wrong (red: background
// kept, blue: a person lost) as PNG, at a quarter of the size; --ramp prints, for the
// tuning and the held-out scenes apart, the mean truth and alpha by the signed
// distance to the people's outline, and where the soft error comes from).
//
// bench_cutout --road N: the cut-out road as the program runs it, N shots of
// 24 MP (each its own photo, a JPEG file as a camera's) through the
// compositing screen's controller (cut out and composited at the size shown,
// then "Save": the full-size composite) and stored as the session stores
// composites; prints the peak and the resident memory of the road, the
// models' loading and each shot's time (with --save DIR, the shots' photos
// and the session folder stay there).
#include "BenchSupport.h"
#include "compositing/BackgroundRemover.h"
#include "compositing/CompositingController.h"
#include "compositing/CutoutScenes.h" // tests/compositing
#include "compositing/PersonDetector.h"
#include "foundation/LargeBlocks.h"
#include "session/CaptureSessionStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QTemporaryDir>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

using namespace cutoutscenes;

namespace {

const QString kModel = QStringLiteral(QUORVEX_SEGMENTATION_MODEL);
const QString kSources = QStringLiteral(QUORVEX_CUTOUT_DIR);

void save(const QString& dir, int index, const Made& made, const cv::Mat& alpha)
{
    const QString stem = QDir(dir).filePath(QStringLiteral("scene%1").arg(index, 2, 10, QLatin1Char('0')));
    made.photo.scaled(made.photo.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(stem + QStringLiteral("-photo.png"));
    for (const auto& [suffix, m] : {std::pair{"-truth.png", made.truth}, {"-alpha.png", alpha}}) {
        const QImage grey(m.data, m.cols, m.rows, static_cast<qsizetype>(m.step), QImage::Format_Grayscale8);
        grey.scaled(grey.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(stem + QLatin1String(suffix));
    }
    // Where the cut-out is wrong, over the photo dimmed: red where it keeps
    // background, blue where it loses a person.
    QImage errors = made.photo.copy();
    for (int y = 0; y < errors.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(errors.scanLine(y));
        const uchar *a = alpha.ptr<uchar>(y), *t = made.truth.ptr<uchar>(y);
        for (int x = 0; x < errors.width(); ++x) {
            const bool kept = a[x] >= 128, person = t[x] >= 128;
            line[x] = kept && !person ? qRgb(255, 0, 0)
                : person && !kept     ? qRgb(0, 80, 255)
                                      : qRgb(qRed(line[x]) / 3, qGreen(line[x]) / 3, qBlue(line[x]) / 3);
        }
    }
    errors.scaled(errors.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
        .save(stem + QStringLiteral("-errors.png"));
    for (size_t k = 0; k < made.people.size(); ++k) {
        cv::Mat whole = cv::Mat::zeros(made.truth.size(), CV_8U);
        const QRect& box = made.people[k].box;
        made.people[k].visible.copyTo(whole(cv::Rect(box.left(), box.top(), box.width(), box.height())));
        const QImage grey(
            whole.data, whole.cols, whole.rows, static_cast<qsizetype>(whole.step), QImage::Format_Grayscale8);
        grey.scaled(grey.size() / 4, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            .save(stem + QStringLiteral("-person%1.png").arg(k));
    }
}

QString load()
{
    QFile file(QStringLiteral("/proc/loadavg"));
    return file.open(QIODevice::ReadOnly) ? QString::fromLatin1(file.readAll()).section(u' ', 0, 2)
                                          : QStringLiteral("?");
}

// The goals the figures are held to, printed with each result.
struct Goal {
    const char* what;
    double value;
    double goal;
    bool atMost;
};

void printGoals(const std::vector<Goal>& goals)
{
    std::printf("\n%-44s %9s %9s  %s\n", "goal", "measured", "goal", "met");
    for (const Goal& g : goals) {
        const bool met = g.atMost ? g.value <= g.goal : g.value >= g.goal;
        std::printf("%-44s %9.3f %s%8.3f  %s\n", g.what, g.value, g.atMost ? "<=" : ">=", g.goal, met ? "yes" : "NO");
    }
}

void add(Figures& sum, const Figures& f)
{
    sum.iou += f.iou;
    sum.sad += f.sad;
    sum.edge += f.edge;
    sum.soft += f.soft;
    sum.inside += f.inside;
    sum.background += f.background;
    sum.kept += f.kept;
    sum.people += f.people;
}

// The soft edge across the people's outline, pooled over scenes: per pixel
// of signed distance to it (inside positive, kReach either side) the mean
// truth and alpha, and the soft error (where the truth is neither clear nor
// solid) split by where it comes from.
class RampProfile {
public:
    static constexpr int kReach = 15;

    void add(const Made& made, const cv::Mat& alpha)
    {
        const cv::Mat on = made.truth >= 128;
        cv::Mat inside, outside;
        cv::distanceTransform(on, inside, cv::DIST_L2, cv::DIST_MASK_5);
        cv::distanceTransform(~on, outside, cv::DIST_L2, cv::DIST_MASK_5);
        for (int y = 0; y < on.rows; ++y) {
            const uchar *t = made.truth.ptr<uchar>(y), *a = alpha.ptr<uchar>(y);
            const float *in = inside.ptr<float>(y), *out = outside.ptr<float>(y);
            for (int x = 0; x < on.cols; ++x) {
                // Pixel centres: half a pixel off the outline next to it.
                const float d = t[x] >= 128 ? in[x] - 0.5f : 0.5f - out[x];
                const double truth = t[x] / 255.0, cut = a[x] / 255.0, error = std::abs(cut - truth);
                if (std::abs(d) < kReach) {
                    Bin& bin = bins_[static_cast<size_t>(std::floor(d) + kReach)];
                    bin.truth += truth;
                    bin.alpha += cut;
                    ++bin.count;
                }
                if (t[x] < 13 || t[x] > 242)
                    continue;
                ++soft_;
                // Wrong side: the cut-out's side of a half is not the truth's, by far.
                if ((cut - 0.5) * (truth - 0.5) < 0 && error > 0.3)
                    wrongSide_ += error;
                else if (a[x] == 0 || a[x] == 255)
                    hard_ += error;
                else
                    ramp_ += error;
                (std::abs(d) < 4 ? nearOutline_ : farFromIt_) += error;
            }
        }
    }

    void print(const char* which) const
    {
        const double n = std::max<double>(1, soft_);
        std::printf("\n%s: soft error %.3f = wrong side %.3f + solid or clear %.3f + within the ramp %.3f;"
                    " within 4 px of the outline %.3f, further %.3f\n",
            which, (wrongSide_ + hard_ + ramp_) / n, wrongSide_ / n, hard_ / n, ramp_ / n, nearOutline_ / n,
            farFromIt_ / n);
        std::printf("%6s %7s %7s\n", "px", "truth", "alpha");
        for (size_t k = 0; k < bins_.size(); ++k) {
            const Bin& bin = bins_[k];
            const double c = std::max<double>(1, bin.count);
            std::printf("%6d %7.3f %7.3f\n", static_cast<int>(k) - kReach, bin.truth / c, bin.alpha / c);
        }
    }

private:
    struct Bin {
        double truth = 0, alpha = 0;
        long long count = 0;
    };
    std::array<Bin, 2 * kReach> bins_{};
    long long soft_ = 0;
    double wrongSide_ = 0, hard_ = 0, ramp_ = 0, nearOutline_ = 0, farFromIt_ = 0;
};

int measureSet(const QString& saveDir, const QString& only, bool ramp)
{
    RampProfile tuningRamp, heldOutRamp;
    std::printf("load average at start: %s\n", qPrintable(load()));
    std::printf("%-34s %6s %7s %6s %6s %6s %6s %6s %8s\n", "scene", "IoU", "SAD(k)", "edge", "soft", "kept", "inside",
        "bg", "ms");
    Figures total, heldOut;
    int heldOutScenes = 0;
    int personScenes = 0, emptyScenesRight = 0, emptyScenes = 0, groupPeopleLost = 0;
    double worstIou = 1;
    std::vector<double> times;
    const std::vector<Scene>& list = all();
    for (size_t index = 0; index < list.size(); ++index) {
        const Scene& scene = list[index];
        if (!only.isEmpty() && !QString::fromLatin1(scene.name).contains(only))
            continue;
        const Made made = make(scene, kSources);
        if (made.photo.isNull()) {
            std::fprintf(stderr, "%s: cannot read its pictures in %s\n", scene.name, qPrintable(kSources));
            return 1;
        }
        std::vector<double> runs;
        std::optional<std::expected<QImage, BackgroundRemoverError>> result;
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer timer;
            timer.start();
            result = BackgroundRemover::removeBackground(made.photo, kModel);
            runs.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        }
        std::sort(runs.begin(), runs.end());
        const bool noSubject = !result->has_value();
        if (noSubject && !(result->error() == BackgroundRemover::RemovalError::noMaskGenerated)) {
            std::fprintf(stderr, "%s: %s\n", scene.name, qPrintable(result->error().message()));
            return 1;
        }
        // Uncut, the whole photo is the subject.
        const cv::Mat alpha = noSubject ? cv::Mat(made.truth.size(), CV_8U, cv::Scalar::all(255)) : alphaOf(**result);
        const Figures f = measure(made, alpha);
        const double ms = runs[1];
        times.push_back(ms);
        if (!saveDir.isEmpty())
            save(saveDir, static_cast<int>(index), made, alpha);
        if (made.people.empty()) {
            ++emptyScenes;
            const double keptOfFrame = noSubject ? 0.0 : cv::sum(alpha)[0] / 255.0 / static_cast<double>(alpha.total());
            // Never a fragment: nothing kept (no subject, the photo whole) or next to nothing.
            const bool right = noSubject || keptOfFrame < 0.01;
            emptyScenesRight += right;
            std::printf("%-34s %s (kept %.3f of the frame)%*s %8.0f\n", scene.name,
                noSubject ? "no subject: composited whole" : "subject found", keptOfFrame, 3, "", ms);
            continue;
        }
        ++personScenes;
        if (ramp)
            (scene.heldOut ? heldOutRamp : tuningRamp).add(made, alpha);
        if (scene.heldOut) {
            ++heldOutScenes;
            add(heldOut, f);
        }
        worstIou = std::min(worstIou, f.iou);
        add(total, f);
        if (f.people > 1)
            groupPeopleLost += f.people - f.kept;
        std::printf("%-34s %6.3f %7.1f %6.3f %6.3f %3d/%-2d %6.3f %6.3f %8.0f%s\n", scene.name, f.iou, f.sad, f.edge,
            f.soft, f.kept, f.people, f.inside, f.background, ms, noSubject ? "  (no subject found: uncut)" : "");
        if (scene.heldOut)
            std::printf("%34s (held out)\n", "");
    }
    if (ramp) {
        tuningRamp.print("tuning scenes");
        heldOutRamp.print("held-out scenes");
        std::printf("\n");
    }
    std::sort(times.begin(), times.end());
    const double n = personScenes;
    std::printf("%-34s %6.3f %7.1f %6.3f %6.3f %3d/%-2d %6.3f %6.3f %8.0f\n", "mean over scenes with people",
        total.iou / n, total.sad / n, total.edge / n, total.soft / n, total.kept, total.people, total.inside / n,
        total.background / n, times[times.size() / 2]);
    if (heldOutScenes > 0) {
        const double h = heldOutScenes;
        std::printf("%-34s %6.3f %7.1f %6.3f %6.3f %3d/%-2d %6.3f %6.3f\n", "mean over held-out scenes",
            heldOut.iou / h, heldOut.sad / h, heldOut.edge / h, heldOut.soft / h, heldOut.kept, heldOut.people,
            heldOut.inside / h, heldOut.background / h);
    }
    std::printf("scenes without people composited whole or empty: %d of %d\n", emptyScenesRight, emptyScenes);
    std::printf("ms per 24 MP photo: median %.0f, slowest %.0f\n", times[times.size() / 2], times.back());
    printGoals({{"mean IoU", total.iou / n, 0.93, false}, {"worst photo's IoU", worstIou, 0.85, false},
        {"people lost in groups (of up to 8)", static_cast<double>(groupPeopleLost), 0, true},
        {"mean alpha inside people", total.inside / n, 0.97, false},
        {"background kept, of the people's area", total.background / n, 0.03, true},
        {"edge-band error (40 px)", total.edge / n, 0.15, true}, {"soft-edge (hair) error", total.soft / n, 0.15, true},
        {"photos without people given a fragment", static_cast<double>(emptyScenes - emptyScenesRight), 0, true},
        {"ms per 24 MP photo, slowest", times.back(), 1000, true}});
    std::printf("load average at end: %s (16 cores)\n", qPrintable(load()));
    return 0;
}

// The road: each shot's photo written as a camera's JPEG, then cut out,
// composited and saved as the program does, with the memory it takes.
int road(int shots, const QString& keepIn)
{
    QTemporaryDir temporary;
    const QDir dir(keepIn.isEmpty() ? temporary.path() : keepIn);
    const std::vector<Scene>& list = all();
    QStringList photos;
    for (int i = 0; i < shots; ++i) {
        Made made = make(list[static_cast<size_t>(i) % list.size()], kSources);
        if (made.photo.isNull())
            return 1;
        // Each shot its own photo: the scenes again, mirrored and with a stripe of their own.
        QImage photo = (i / static_cast<int>(list.size())) % 2 ? made.photo.mirrored(true, false) : made.photo;
        for (int y = 0; y < 8; ++y)
            std::fill_n(reinterpret_cast<QRgb*>(photo.scanLine(y)) + i * 40, 40, qRgb(i * 8, 255 - i * 8, 128));
        const QString path = dir.filePath(QStringLiteral("shot%1.jpg").arg(i, 2, 10, QLatin1Char('0')));
        if (!photo.save(path, "JPEG", 92))
            return 1;
        photos.append(path);
    }
    // The peak from here on: the photos' making is no part of the road.
    if (QFile clear(QStringLiteral("/proc/self/clear_refs")); clear.open(QIODevice::WriteOnly))
        clear.write("5");
    std::printf("load average at start: %s; resident before the road %.0f MB\n", qPrintable(load()),
        bench::residentMegabytes());
    QElapsedTimer loading;
    loading.start();
    (void)SegmentationModel::shared(kModel);
    (void)SegmentationModel::shared(SegmentationModel::posePathBeside(kModel));
    (void)PersonDetector::shared(PersonDetector::pathBeside(kModel));
    std::printf("models loaded in %.0f ms, resident %.0f MB\n", static_cast<double>(loading.nsecsElapsed()) / 1e6,
        bench::residentMegabytes());
    const CaptureSessionStore store(dir.filePath(QStringLiteral("Sessions")), QStringLiteral("pw"));
    CompositingTemplate set;
    set.subfolder = QStringLiteral("road");
    set.image = [](const QString& key) -> std::optional<QImage> {
        if (!key.startsWith(QLatin1String("bg")))
            return std::nullopt;
        QImage background(
            key == QLatin1String("bglandscape") ? QSize(3600, 2400) : QSize(2400, 3600), QImage::Format_RGB32);
        background.fill(QColor(40, 90, 160));
        return background;
    };
    std::vector<double> times;
    for (int i = 0; i < shots; ++i) {
        QElapsedTimer timer;
        timer.start();
        CompositingController::Options options;
        options.modelPath = kModel;
        CompositingController controller(options);
        std::optional<CompositingOutcome> outcome;
        QObject::connect(
            &controller, &CompositingController::finished, [&](const CompositingOutcome& o) { outcome = o; });
        controller.start(photos[i], set);
        if (!bench::waitUntil(
                [&] {
                    return controller.stage() == CompositingController::Stage::ready
                        || controller.stage() == CompositingController::Stage::failed;
                },
                120000)
            || controller.stage() != CompositingController::Stage::ready)
            return 1;
        const double shown = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const double peakShown = bench::peakResidentMegabytes();
        controller.save();
        if (!bench::waitUntil([&] { return outcome.has_value(); }, 120000) || !outcome->composite)
            return 1;
        const double saved = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        if (!store.save(outcome->composite->image, QStringLiteral("ROAD"), QStringLiteral("acct"),
                QStringLiteral("loc"), {}, outcome->composite->plistFields()))
            return 1;
        outcome.reset();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        std::printf("shot %2d: shown after %5.0f ms, composite after %5.0f ms, stored after %5.0f ms; "
                    "resident %.0f MB, peak %.0f MB (%.0f MB until shown)\n",
            i + 1, shown, saved, times.back(), bench::residentMegabytes(), bench::peakResidentMegabytes(), peakShown);
    }
    std::sort(times.begin(), times.end());
    std::printf("the road of %d shots: peak %.0f MB (goal 450), resident after %.0f MB; ms a shot median %.0f, "
                "slowest %.0f\n",
        shots, bench::peakResidentMegabytes(), bench::residentMegabytes(), times[times.size() / 2], times.back());
    std::printf("load average at end: %s (16 cores)\n", qPrintable(load()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // As the program's main does.
    LargeBlocks::returnToTheSystem();
    QGuiApplication app(argc, argv);
    QString saveDir;
    int roadShots = 0;
    QString only;
    bool ramp = false;
    for (int i = 1; i < argc; ++i)
        ramp = ramp || QByteArray(argv[i]) == "--ramp";
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--save")
            saveDir = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--only")
            only = QString::fromLocal8Bit(argv[i + 1]);
        if (QByteArray(argv[i]) == "--road")
            roadShots = std::max(1, QByteArray(argv[i + 1]).toInt());
    }
    if (roadShots > 0)
        return road(roadShots, saveDir);
    if (!saveDir.isEmpty())
        QDir().mkpath(saveDir);
    return measureSet(saveDir, only, ramp);
}
