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
// Run: bench_cutout [--save DIR] (writes each scene, its truth, each person
// and the alpha as PNG, at a quarter of the size).
#include "compositing/BackgroundRemover.h"
#include "compositing/CutoutScenes.h" // tests/compositing

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>

#include <opencv2/core.hpp>

#include <algorithm>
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
    const std::vector<Scene>& list = all();
    for (size_t index = 0; index < list.size(); ++index) {
        const Scene& scene = list[index];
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
            const bool right = keptOfFrame < 0.01;
            emptyScenesRight += right;
            std::printf("%-34s %s (kept %.3f of the frame)%*s %8.0f\n", scene.name,
                noSubject ? "no subject found" : "subject found", keptOfFrame, 3, "", ms);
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
            f.people, f.inside, f.background, ms, noSubject ? "  (no subject found: uncut)" : "");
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
