#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>

#include <opencv2/core/mat.hpp>

#include <vector>

// Photos with people whose alpha is known exactly, made from real
// photographic cut-outs pasted onto real photographs (bench/cutout, see
// SOURCES.md there), and the figures of a cut-out against them. Used by
// bench_cutout and by the cut-out's tests.
namespace cutoutscenes {

struct Paste {
    const char* source;
    double centreX; // of the frame's width
    double bottom; // where the picture's bottom edge sits, of the frame's height
    double height; // of the frame's height
    bool mirrored = false;
    bool person = true; // else an animal or object: background
    double keepTop = 0, keepBottom = 1; // rows of the source kept (a half-body crop)
};

struct Scene {
    const char* name;
    const char* background;
    bool landscape;
    std::vector<Paste> pastes;
    /// Kept out of tuning: measured, never tuned on.
    bool heldOut = false;
};

struct Person {
    QRect box; // in the frame
    cv::Mat visible; // CV_8U over box: this person's alpha where nothing pasted later covers it
};

struct Made {
    QImage photo; // RGB32
    cv::Mat truth; // CV_8U: the people's alpha
    std::vector<Person> people;
};

struct Figures {
    double iou = 0; // people's alpha >= 0.5 against the cut-out's alpha >= 0.5
    double sad = 0; // sum of |alpha - truth|, in thousands
    double edge = 0; // mean |alpha - truth| within kEdgeBand of the outline
    double soft = 0; // mean |alpha - truth| where the truth is neither clear nor solid (hair, a blurred edge)
    double inside = 0; // mean alpha where the truth is 1
    double background = 0; // alpha more than kEdgeBand from every person, of the people's area
    int kept = 0, people = 0; // people of whom at least half has alpha >= 0.5
};

inline constexpr int kEdgeBand = 40;

/// The scenes of the set, by name in `all()`.
const std::vector<Scene>& all();
const Scene& named(const char* name);

/// The scene made with `longSide` pixels on its long side (6000: 24 MP, 3:2),
/// from the sources in `sourceDir`; on `ground` instead of the scene's own
/// background when one is given (the same people on a new background).
Made make(const Scene& scene, const QString& sourceDir, int longSide = 6000, const QColor& ground = QColor());

/// The alpha channel of a cut-out (CV_8U).
cv::Mat alphaOf(const QImage& cutOut);

Figures measure(const Made& made, const cv::Mat& alpha);

} // namespace cutoutscenes
