// Cutting out: failures, pixels, orientation, threads.
#include "SegmentationTestSupport.h"

#include "compositing/BackgroundRemover.h"
#include "compositing/SegmentationMask.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "support/TestImages.h"
#include "support/TestSupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace segmentationtest;
using BackgroundRemover::RemovalError;

namespace {

// The aspect ratio is ignored so that the picture has exactly the size asked for. The format
// without alpha makes the photo fully opaque, so the alpha of a cut-out comes from the mask alone.
QImage astronautAt(QSize size)
{
    return fixture(QStringLiteral("astronaut"))
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// A failed open is only recorded, since a fatal assertion cannot be used in a function that
// returns a value. The file is closed when the function returns, so the bytes are written before
// anyone uses the path.
QString writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

} // namespace

TEST(BackgroundRemover, ErrorCasesCarryTheirTexts)
{
    const std::pair<RemovalError, const char*> cases[] = {
        {RemovalError::noImage, "Could not get an image from the input"},
        {RemovalError::noMaskGenerated, "The person segmentation model did not produce a mask"},
        {RemovalError::modelUnavailable, "The person segmentation model is not installed correctly"},
        {RemovalError::renderFailed, "Failed to render the composited image"},
    };
    for (const auto& [error, text] : cases) {
        EXPECT_EQ(BackgroundRemover::errorDescription(error), QString::fromUtf8(text));
        EXPECT_EQ((BackgroundRemoverError{error, {}}).message(), QString::fromUtf8(text));
    }
    // A detail is added after a colon; without one, as in the loop above, the bare text stands
    // alone.
    EXPECT_EQ((BackgroundRemoverError{RemovalError::noMaskGenerated, QStringLiteral("why")}).message(),
        QStringLiteral("The person segmentation model did not produce a mask: why"));
}

TEST(BackgroundRemover, FailsWithAReadableErrorAndNoCrash)
{
    QTemporaryDir dir;
    QFile model(modelPath());
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    const QByteArray onnx = model.readAll();
    // Half of a real model, which starts like a valid file and breaks off, unlike the text file
    // below that is wrong from its first byte.
    const QString truncated = writeFile(dir, QStringLiteral("truncated.onnx"), onnx.left(onnx.size() / 2));
    const QString notAModel = writeFile(dir, QStringLiteral("text.onnx"), QByteArray("not a network\n").repeated(50));
    const QString empty = writeFile(dir, QStringLiteral("empty.onnx"), {});
    const QString missing = dir.filePath(QStringLiteral("missing.onnx"));
    const QImage photo = astronautAt({320, 240});

    struct Case {
        const char* what;
        QImage photo;
        QString model;
        RemovalError error;
        QString reasonHas;
    };
    // Each row breaks one thing and keeps the rest valid. The last one has a good photo and a good
    // model, and fails only because there is nobody in the picture.
    const Case cases[] = {
        {"null photo", QImage(), modelPath(), RemovalError::noImage, {}},
        {"missing model", photo, missing, RemovalError::modelUnavailable, QStringLiteral("missing (") + missing},
        {"no model folder", photo, QString(), RemovalError::modelUnavailable, QStringLiteral("missing")},
        {"truncated model", photo, truncated, RemovalError::modelUnavailable, QStringLiteral("cannot be read")},
        {"text as model", photo, notAModel, RemovalError::modelUnavailable, QStringLiteral("cannot be read")},
        {"empty model", photo, empty, RemovalError::modelUnavailable, QStringLiteral("cannot be read")},
        {"bricks only", fixture(QStringLiteral("brick")), modelPath(), RemovalError::noMaskGenerated,
            QStringLiteral("no subject")},
    };
    for (const Case& c : cases) {
        // The cut-out and the mask must fail in the same way, so each row goes through both entry
        // points.
        for (const auto& result :
            {BackgroundRemover::removeBackground(c.photo, c.model), BackgroundRemover::mask(c.photo, c.model)}) {
            // Must stop the test here, as reading the error of a result that holds a value is
            // undefined behaviour.
            ASSERT_FALSE(result.has_value()) << c.what;
            EXPECT_TRUE(result.error() == c.error) << c.what;
            EXPECT_TRUE(result.error().message().contains(c.reasonHas))
                << c.what << ": " << result.error().message().toStdString();
        }
    }
    // Encoded bytes take another overload, where a failed decode has to end in the same error as a
    // null photo.
    const auto undecodable = BackgroundRemover::removeBackground(QByteArray("no image at all"), modelPath());
    ASSERT_FALSE(undecodable.has_value());
    EXPECT_TRUE(undecodable.error() == RemovalError::noImage);
}

TEST(BackgroundRemover, KeepsTheSubjectAndClearsTheRest)
{
    const QImage photo = astronautAt({900, 600});
    const auto cut = BackgroundRemover::removeBackground(photo, modelPath());
    const auto mask = BackgroundRemover::mask(photo, modelPath());
    ASSERT_TRUE(cut.has_value() && mask.has_value());
    ASSERT_EQ(cut->size(), photo.size());
    ASSERT_EQ(mask->size(), photo.size());
    EXPECT_EQ(cut->format(), QImage::Format_ARGB32_Premultiplied);
    // The loop alone would accept a mask that is all black or all white. The counts rule that out:
    // of 540,000 pixels more than 180,000 must be kept and more than 108,000 cleared. Pixels of
    // the soft edge count for neither.
    int kept = 0, cleared = 0;
    for (int y = 0; y < photo.height(); ++y) {
        for (int x = 0; x < photo.width(); ++x) {
            const int m = qGray(mask->pixel(x, y));
            const QRgb out = cut->pixel(x, y);
            // The central rule of the cut-out for an opaque photo: its alpha is the mask's value,
            // pixel for pixel.
            ASSERT_EQ(qAlpha(out), m) << x << "," << y;
            if (m == 255) {
                // Only compared at full alpha, where premultiplied and plain colours are the same;
                // on the edge the colours are scaled down.
                ASSERT_EQ(out, photo.pixel(x, y)) << x << "," << y;
                ++kept;
            } else if (m == 0) {
                ++cleared;
            }
        }
    }
    // The suit fills the lower half, the flag and the shuttle stay outside.
    EXPECT_GT(kept, photo.width() * photo.height() / 3);
    EXPECT_GT(cleared, photo.width() * photo.height() / 5);
}

TEST(BackgroundRemover, CutOutScalesColourAndTheOwnAlphaByTheMask)
{
    struct Case {
        QRgb photo;
        int mask;
        QRgb expected; // premultiplied
    };
    // A mask value of 128 scales by 128/255: red 200 becomes 100 and the alpha 128. In the last
    // row the photo's own alpha is multiplied in as well: 128 × 128 / 255 is about 64, and with
    // that red 200 becomes 50, green 100 becomes 25 and blue 50 about 12.5.
    const Case cases[] = {
        {qRgba(200, 100, 50, 255), 255, qRgba(200, 100, 50, 255)},
        {qRgba(200, 100, 50, 255), 0, qRgba(0, 0, 0, 0)},
        {qRgba(200, 100, 50, 255), 128, qRgba(100, 50, 25, 128)},
        {qRgba(200, 100, 50, 128), 255, qPremultiply(qRgba(200, 100, 50, 128))},
        {qRgba(200, 100, 50, 128), 128, qRgba(50, 25, 13, 64)},
    };
    for (const Case& c : cases) {
        QImage photo(3, 2, QImage::Format_ARGB32);
        photo.fill(c.photo);
        QImage mask(3, 2, QImage::Format_Grayscale8);
        mask.fill(c.mask);
        const QImage out = SegmentationMask::cutOut(photo, mask);
        ASSERT_EQ(out.format(), QImage::Format_ARGB32_Premultiplied);
        // The last pixel of the second row, so stepping along both rows and columns is covered. It
        // is read straight from memory, which is valid because the format was asserted just
        // before, and gives the premultiplied values without any conversion.
        const QRgb got = reinterpret_cast<const QRgb*>(out.constScanLine(1))[2];
        // One step of tolerance per channel, as a value such as 12.5 may be rounded either way.
        for (auto [a, b] : {std::pair{qRed(got), qRed(c.expected)}, {qGreen(got), qGreen(c.expected)},
                 {qBlue(got), qBlue(c.expected)}, {qAlpha(got), qAlpha(c.expected)}})
            EXPECT_NEAR(a, b, 1) << c.mask << " " << std::hex << c.photo;
    }
}

TEST(BackgroundRemover, EncodedPhotoIsTurnedUprightBeforeMasking)
{
    const QImage upright = fixture(QStringLiteral("astronaut")).convertToFormat(QImage::Format_RGB32);
    // Stored turned a quarter to the left; orientation 6 turns it back for display.
    const QImage stored = upright.transformed(QTransform().rotate(-90));
    const auto fromFile = BackgroundRemover::removeBackground(testimages::jpeg(stored, 6), modelPath());
    const auto direct = BackgroundRemover::mask(upright, modelPath());
    ASSERT_TRUE(fromFile.has_value() && direct.has_value());
    ASSERT_EQ(fromFile->size(), upright.size());
    // The alpha is brought to the range 0 to 1, so that it can be compared with the mask as an
    // overlap of areas.
    std::vector<float> alpha;
    for (int y = 0; y < fromFile->height(); ++y)
        for (int x = 0; x < fromFile->width(); ++x)
            alpha.push_back(static_cast<float>(qAlpha(fromFile->pixel(x, y)) / 255.0));
    // The JPEG's losses move the decided edge a little; the photo left on
    // its side gives another mask, or none (the detector finds no one lying
    // there).
    EXPECT_GE(iou(alpha, fromMask(*direct)), 0.9);
    // The counter-check to the 0.9 above: if the picture left on its side gave nearly the same
    // mask, that overlap would prove nothing about the turning.
    const auto sideways = BackgroundRemover::mask(stored, modelPath());
    if (sideways.has_value())
        EXPECT_LT(iou(fromMask(*sideways), fromMask(*direct)), 0.8);
    else
        EXPECT_TRUE(sideways.error() == BackgroundRemover::RemovalError::noMaskGenerated);
}

// The photo is taken by value, so the coroutine keeps its own copy while it is suspended. The two
// results are references to the caller's variables, which must therefore live until the work is
// done. On failure the output image stays as it was.
Co::Task<> cutOutInBackground(BackgroundJobs& jobs, QObject* context, QImage photo, QImage& out, QThread*& ranOn)
{
    // Runs on the worker, so it captures a copy of the photo and writes only the thread's address,
    // which the caller reads after the result has arrived.
    const auto job = [photo, &ranOn] {
        ranOn = QThread::currentThread();
        return BackgroundRemover::removeBackground(photo, segmentationtest::modelPath());
    };
    const auto result = co_await Co::runOn(jobs, context, job);
    if (result)
        out = *result;
}

TEST(BackgroundRemover, RunsAsABackgroundJobWhileTheGuiThreadWaits)
{
    BackgroundJobs jobs;
    QObject context;
    Co::Scope scope;
    QImage out;
    QThread* ranOn = nullptr;
    scope.spawn(cutOutInBackground(jobs, &context, astronautAt({640, 480}), out, ranOn));
    // The image is set last, after the job has returned, so once it is there the thread has been
    // recorded too. A failed removal leaves it null and ends this wait as a failure.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !out.isNull(); }));
    EXPECT_NE(ranOn, QThread::currentThread());
    EXPECT_EQ(out.size(), QSize(640, 480));
}

// One result computed alone serves as the reference for six runs that may overlap.
TEST(BackgroundRemover, CallsAtTheSameTimeAllFinishAlike)
{
    const QImage photo = astronautAt({640, 480});
    const auto expected = BackgroundRemover::removeBackground(photo, modelPath());
    ASSERT_TRUE(expected.has_value());
    QList<QFuture<std::expected<QImage, BackgroundRemoverError>>> runs;
    for (int i = 0; i < 6; ++i)
        runs.append(QtConcurrent::run(
            [photo] { return BackgroundRemover::removeBackground(photo, segmentationtest::modelPath()); }));
    // Taking the result blocks until that run has finished. The images must be equal to the last
    // pixel, with no tolerance, so state that leaks from one call into another shows as a
    // difference.
    for (auto& run : runs) {
        const auto result = run.result();
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(*result, *expected);
    }
}
