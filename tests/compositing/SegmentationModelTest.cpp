// Mask quality of the converted network on real photos.
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"
#include "compositing/OnnxFile.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QPainter>
#include <QPolygon>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace segmentationtest;

namespace {

// Masks are flat vectors of n rows with n values each, so pixel (x, y) sits at y * n + x.
constexpr int n = SegmentationModel::kSize;

// Without a pen the shape is not widened by an outline, and without antialiasing each value is 0
// or 1. The painter must end before the image is read.
std::vector<float> rasterised(const QPolygon& outline)
{
    QImage image(n, n, QImage::Format_Grayscale8);
    image.fill(0);
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawPolygon(outline);
    painter.end();
    return fromMask(image);
}

} // namespace

TEST(SegmentationModel, MatchesTheOriginalGraphOnTheAstronaut)
{
    const std::vector<float> ours = model().probabilities(fixture(QStringLiteral("astronaut")));
    expectMatchesGolden(ours, QStringLiteral("astronaut-mask"));
}

TEST(SegmentationModel, FindsTheAstronautAndLeavesTheBackground)
{
    const std::vector<float> mask = model().probabilities(fixture(QStringLiteral("astronaut")));
    struct Probe {
        const char* what;
        QRect box;
        bool subject;
    };
    // Boxes are x, y, width and height in mask pixels: the face covers columns 96 to 115 and rows
    // 32 to 55.
    const Probe probes[] = {
        {"face", {96, 32, 20, 24}, true},
        {"chest", {80, 150, 60, 60}, true},
        {"flag", {0, 0, 40, 80}, false},
        {"shuttle", {196, 20, 30, 100}, false},
        {"top right", {230, 0, 26, 120}, false},
    };
    for (const Probe& probe : probes) {
        // The mean uses the raw probabilities, so a box at 0.6 throughout fails here although iou
        // would count all of it as subject.
        const double mean = meanIn(mask, probe.box);
        if (probe.subject)
            EXPECT_GT(mean, 0.9) << probe.what;
        else
            EXPECT_LT(mean, 0.1) << probe.what;
    }
    // Drawn by hand around the astronaut in the photo (head, suit, the helmet she holds).
    const QPolygon outline({{78, 30}, {84, 16}, {100, 8}, {120, 8}, {140, 16}, {150, 36}, {148, 56}, {138, 70},
        {150, 86}, {154, 116}, {172, 134}, {180, 170}, {196, 172}, {222, 175}, {245, 190}, {256, 215}, {256, 256},
        {10, 256}, {10, 170}, {20, 150}, {40, 110}, {58, 98}, {64, 80}, {80, 74}, {84, 62}, {78, 48}});
    // The limit leaves room for the inaccuracy of an outline drawn by hand.
    EXPECT_GE(iou(mask, rasterised(outline)), 0.9);
}

TEST(SegmentationModel, MirroredPhotoGivesTheMirroredMask)
{
    for (const char* name : {"astronaut", "camera"}) {
        const QImage photo = fixture(QString::fromLatin1(name));
        const std::vector<float> mask = model().probabilities(photo);
        const std::vector<float> mirrored = model().probabilities(photo.mirrored(true, false));
        std::vector<float> back(mirrored.size());
        // Flips the mask back before comparing: column 0 is taken from column n - 1 of the same
        // row.
        for (int y = 0; y < n; ++y)
            for (int x = 0; x < n; ++x)
                back[static_cast<size_t>(y * n + x)] = mirrored[static_cast<size_t>(y * n + (n - 1 - x))];
        EXPECT_GE(iou(mask, back), 0.95) << name;
    }
}

TEST(SegmentationModel, TexturesWithoutPeopleHaveNoSubject)
{
    for (const char* name : {"brick", "grass", "gravel"}) {
        const QImage texture = fixture(QString::fromLatin1(name));
        EXPECT_LT(meanIn(model().probabilities(texture), {0, 0, n, n}), 0.01) << name;
        // The remover has to report that there is no subject, not hand back an empty mask as a
        // success.
        const auto cut = BackgroundRemover::mask(texture, modelPath());
        ASSERT_FALSE(cut.has_value()) << name;
        EXPECT_TRUE(cut.error() == BackgroundRemover::RemovalError::noMaskGenerated) << name;
    }
}

TEST(SegmentationModel, FindsThePastedAstronautOnTextures)
{
    const QImage astronaut = fixture(QStringLiteral("astronaut"));
    // The cut-out comes from the same model, so this test measures whether she is found again at
    // another size and place, not how exact her outline is.
    const QImage cutOut = *BackgroundRemover::removeBackground(astronaut, modelPath());
    // Smaller and standing on the bottom edge, as a person in a wider shot.
    const QRect place(56, 96, 160, 160);
    QImage pasted(n, n, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels; without the fill they would show around the figure and
    // count in the expected mask.
    pasted.fill(Qt::transparent);
    {
        // The block ends the painter before the pixels are read below.
        QPainter painter(&pasted);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(place, cutOut);
    }
    // The figure's alpha serves as the expected mask. Since iou cuts at 0.5, an alpha of 128
    // (0.502) counts as subject and 127 (0.498) does not.
    std::vector<float> expected(static_cast<size_t>(n * n));
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            expected[static_cast<size_t>(y * n + x)] = static_cast<float>(qAlpha(pasted.pixel(x, y)) / 255.0);
    for (const char* name : {"brick", "grass", "gravel"}) {
        QImage scene = fixture(QString::fromLatin1(name)).convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // The temporary painter is gone at the end of this statement, so the scene is finished
        // when the model reads it.
        QPainter(&scene).drawImage(0, 0, pasted);
        EXPECT_GE(iou(model().probabilities(scene), expected), 0.75) << name;
    }
}

// Two passes at once run on two copies of the network; the second copy is
// read from the file again (its bytes are not held) and must be the network
// tried, giving what the first gives.
TEST(SegmentationModel, ASecondCopyOfTheNetworkGivesWhatTheFirstGives)
{
    const int threads = cv::getNumThreads();
    cv::setNumThreads(std::max(threads, 2)); // the pool makes a second copy only where threads run at once
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("selfie.onnx"));
    ASSERT_TRUE(QFile::copy(modelPath(), path));
    // The check accepts any network, so only the copying is under test.
    auto pool = OnnxFile::pooled(path, QStringLiteral("the model"), [](cv::dnn::Net&) { return true; });
    // Restored before the assertion, so a failure cannot leave the changed thread count to later
    // tests.
    cv::setNumThreads(threads);
    ASSERT_TRUE(pool) << pool.error().toStdString();
    const QImage astronaut = fixture(QStringLiteral("astronaut")).convertToFormat(QImage::Format_RGB888);
    // The matrix borrows the image's pixels, so astronaut must outlive it. The row length is
    // passed because QImage pads rows to four bytes: 257 RGB pixels take 771 bytes but occupy 772.
    const cv::Mat rgb(astronaut.height(), astronaut.width(), CV_8UC3, const_cast<uchar*>(astronaut.constBits()),
        static_cast<size_t>(astronaut.bytesPerLine()));
    // The clone is needed because forward may return memory the network uses again on its next
    // run.
    const auto run = [&](cv::dnn::Net& net) {
        net.setInput(cv::dnn::blobFromImage(rgb, 1.0 / 255.0));
        return net.forward().clone();
    };
    OnnxFile::Pool::Lease first = (*pool)->take();
    const cv::Mat expected = run(first.net());
    OnnxFile::Pool::Lease second = (*pool)->take(); // the first is still held: a copy of its own
    const cv::Mat got = run(second.net());
    ASSERT_EQ(got.total(), expected.total());
    // NORM_INF is the largest single difference, so zero means that every value is identical.
    EXPECT_EQ(cv::norm(got, expected, cv::NORM_INF), 0.0);
}
