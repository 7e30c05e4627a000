// The background removal tool on the segmentation fixtures with the real model.
#include "betatools/BackgroundRemovalTool.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

namespace {

QString fixture(const QString& name)
{
    return testsupport::fixturePath(QStringLiteral("segmentation/") + name);
}

// Also true when nothing is running, so a removal must have been started before this is called.
// The minute leaves room for loading and running the real model.
bool waitDone(const BackgroundRemovalTool& tool)
{
    return testsupport::waitUntil([&] { return !tool.isProcessing(); }, std::chrono::seconds(60));
}

TEST(BackgroundRemovalTool, CutsTheAstronautOutAndTogglesBlackAndWhite)
{
    BackgroundRemovalTool tool(QStringLiteral(QUORVEX_SEGMENTATION_MODEL));
    tool.loadImage(fixture("astronaut.png"));
    // loadImage returns while the removal is still going on, so the result may be read only after
    // the wait.
    EXPECT_TRUE(tool.isProcessing());
    ASSERT_TRUE(waitDone(tool));
    ASSERT_TRUE(tool.statusOk()) << tool.statusMessage().toStdString();
    const QImage result = tool.resultImage();
    ASSERT_EQ(result.size(), QSize(256, 256));
    EXPECT_EQ(qAlpha(result.pixel(5, 5)), 0); // background corner
    EXPECT_GT(qAlpha(result.pixel(128, 100)), 200); // the face
    // Kept to compare with the size after switching to black and white and back.
    const qsizetype colourBytes = tool.resultPNGData().size();
    EXPECT_GT(colourBytes, 0);

    // Every pixel of the person grey in black and white, and some of them coloured before.
    const auto coloured = [](const QImage& image) {
        // Counts the pixels that are visible and not grey, grey meaning equal red, green and blue.
        // Fully transparent pixels are left out, since their colour is never seen. The condition
        // adds 1 or 0.
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb p = image.pixel(x, y);
                n += qAlpha(p) > 0 && (qRed(p) != qGreen(p) || qGreen(p) != qBlue(p));
            }
        return n;
    };
    // Without this the count of 0 below would prove little: a cutout that was empty or already
    // grey would give it too.
    EXPECT_GT(coloured(result), 1000);
    // Takes effect at once, with no wait: the finished cutout is converted and the model does not
    // run again.
    tool.setConvertToBlackAndWhite(true);
    EXPECT_EQ(coloured(tool.resultImage()), 0);
    const QRgb mono = tool.resultImage().pixel(128, 100);
    EXPECT_EQ(qRed(mono), qGreen(mono));
    EXPECT_EQ(qGreen(mono), qBlue(mono));
    EXPECT_EQ(qAlpha(tool.resultImage().pixel(5, 5)), 0);
    tool.setConvertToBlackAndWhite(false);
    // Equal pixel for pixel, so the colour cutout must be kept beside the grey one; colour could
    // not be recovered from grey.
    EXPECT_EQ(tool.resultImage(), result);
    EXPECT_EQ(tool.resultPNGData().size(), colourBytes);

    QTemporaryDir temp;
    ASSERT_TRUE(tool.savePNG(temp.filePath("cutout.png")));
    // The message names the file alone, without its folder.
    EXPECT_EQ(tool.statusMessage(), "Saved to cutout.png");
    EXPECT_EQ(QImageReader(temp.filePath("cutout.png")).read().size(), QSize(256, 256));
}

TEST(BackgroundRemovalTool, NoEmptyPngIsSaved)
{
    BackgroundRemovalTool tool(QStringLiteral(QUORVEX_SEGMENTATION_MODEL));
    QTemporaryDir temp;
    // Nothing was loaded, so there is no result to write: the call must fail, leave no file behind
    // and report an error.
    EXPECT_FALSE(tool.savePNG(temp.filePath("empty.png")));
    EXPECT_FALSE(QFileInfo::exists(temp.filePath("empty.png")));
    EXPECT_FALSE(tool.statusOk());
    EXPECT_TRUE(tool.statusMessage().startsWith("Error: "));
}

TEST(BackgroundRemovalTool, AFileThatIsNoPictureKeepsWhatWasShown)
{
    QTemporaryDir temp;
    QFile text(temp.filePath("notes.txt"));
    text.open(QIODevice::WriteOnly);
    text.write("no picture");
    text.close();
    BackgroundRemovalTool tool(QStringLiteral(QUORVEX_SEGMENTATION_MODEL));
    tool.loadImage(text.fileName());
    EXPECT_EQ(tool.statusMessage(), "Error: Could not load image");
    // Checked without a wait: an unreadable file is turned down inside loadImage, before any
    // removal starts.
    EXPECT_FALSE(tool.isProcessing());
    EXPECT_TRUE(tool.sourceImage().isNull());
}

TEST(BackgroundRemovalTool, OnlyTheLastPictureSResultStays)
{
    BackgroundRemovalTool tool(QStringLiteral(QUORVEX_SEGMENTATION_MODEL));
    QImage first;
    ASSERT_TRUE(first.load(fixture("astronaut.png")));
    tool.processImage(first);
    // Started while the first removal may still be running. The different sizes, 256 and 128, tell
    // which of the two results is shown in the end.
    tool.processImage(first.scaled(128, 128));
    ASSERT_TRUE(waitDone(tool));
    // Let the earlier removal finish too (both run on Qt's shared pool), and its answer
    // come in: it must not replace the later one.
    QThreadPool::globalInstance()->waitForDone();
    // waitForDone blocks this thread without handling its events, so an answer the earlier removal
    // has posted is delivered only here.
    ASSERT_TRUE(testsupport::handlePostedEvents());
    EXPECT_EQ(tool.resultImage().size(), QSize(128, 128));
}

TEST(BackgroundRemovalTool, AMissingModelIsReportedAsAFailure)
{
    BackgroundRemovalTool tool(QStringLiteral("/nonexistent/model"));
    // The picture itself loads, so the missing model shows up only once the removal runs, and the
    // wait is needed before the status is read.
    tool.loadImage(fixture("astronaut.png"));
    ASSERT_TRUE(waitDone(tool));
    EXPECT_FALSE(tool.statusOk());
    EXPECT_TRUE(tool.statusMessage().startsWith("Error: The person segmentation model is not installed correctly"))
        << tool.statusMessage().toStdString();
    EXPECT_TRUE(tool.resultImage().isNull());
    // The failure clears only the outcome; the loaded picture stays.
    EXPECT_FALSE(tool.sourceImage().isNull());
}

TEST(BackgroundRemovalTool, MonoKeepsSizeAndAlpha)
{
    // One opaque, one half transparent and one fully transparent pixel, to show that alpha passes
    // through unchanged.
    QImage image(3, 1, QImage::Format_ARGB32);
    image.setPixel(0, 0, qRgba(255, 0, 0, 255));
    image.setPixel(1, 0, qRgba(0, 255, 0, 128));
    image.setPixel(2, 0, qRgba(0, 0, 0, 0));
    const QImage mono = BackgroundRemovalTool::convertToMono(image);
    // Red is weighted by brightness as in Rec. 709: 0.2126 x 255 = 54.2, so 54. A plain average of
    // the three channels would give 85.
    EXPECT_EQ(mono.pixel(0, 0), qRgba(54, 54, 54, 255));
    EXPECT_EQ(qAlpha(mono.pixel(1, 0)), 128);
    EXPECT_EQ(qAlpha(mono.pixel(2, 0)), 0);
    // A null image gives a null image back, so callers may convert before there is a result.
    EXPECT_TRUE(BackgroundRemovalTool::convertToMono({}).isNull());
}

} // namespace
