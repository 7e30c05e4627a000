/*
 * Checks the way from a camera frame to a cleaned QR text. The simulated camera draws a code into
 * its frames; QRScanner::examine decodes one frame directly, while offer feeds a scanner that
 * works on one frame at a time and reports through codeFound. ScannedText cleans what was decoded
 * before it is reported. The scanner tests wait on its counters of examined and dropped frames,
 * since examination finishes some time after offer returns.
 */
#include "videocamera/QRScanner.h"
#include "simulated/SimulatedVideoCamera.h"
#include "support/QREncode.h"
#include "support/TestSupport.h"
#include "videocamera/ScannedText.h"
#include "videocamera/zxing/QRCodes.h"

#include <ZXing/ReadBarcode.h>

#include <QSignalSpy>

#include <gtest/gtest.h>

using testsupport::qrencode;
using testsupport::waitUntil;

namespace {

QImage frameWith(const QImage& code, double angle, double noise, QSize size = QSize(1280, 720))
{
    SimulatedVideoCamera camera;
    camera.showCode(code, angle, noise);
    return camera.renderFrame(size, 3);
}

struct CodeCase {
    int moduleSize;
    double angle;
    double noise;
};

class ReadsCodes : public testing::TestWithParam<CodeCase> { };

TEST_P(ReadsCodes, FromSimulatedFrames)
{
    const QByteArray text = "QUASKEN:acme:0042";
    const QImage code = qrencode(text, GetParam().moduleSize);
    // A null image would mean that the code could not be made, and the decoding below would then
    // fail for the wrong reason.
    ASSERT_FALSE(code.isNull());
    const QImage frame = frameWith(code, GetParam().angle, GetParam().noise);
    EXPECT_EQ(QRScanner::examine(frame), QString::fromLatin1(text));
}

INSTANTIATE_TEST_SUITE_P(Table, ReadsCodes,
    testing::Values(CodeCase{2, 0, 0}, CodeCase{4, 0, 0}, CodeCase{10, 0, 0}, CodeCase{4, 90, 0}, CodeCase{4, 180, 0},
        CodeCase{4, 17, 0}, CodeCase{4, -35, 0}, CodeCase{4, 0, 0.15}, CodeCase{6, 25, 0.12}));

// The stand-in camera's codes are drawn the right way round: a reader that
// takes no mirror image (as some phones' do not) reads them too.
TEST(QRCodes, DrawsTheCodeUnmirrored)
{
    const std::string text = "QUASKEN:acme:0042";
    const QImage code = QRCodes::draw(QString::fromStdString(text), 4);
    // The view below reads one luminance byte per pixel, so any other format would be misread. The
    // row length is passed as well because QImage pads its rows.
    ASSERT_EQ(code.format(), QImage::Format_Grayscale8);
    const ZXing::ImageView view(
        code.constBits(), code.width(), code.height(), ZXing::ImageFormat::Lum, int(code.bytesPerLine()));
    const ZXing::Result read = ZXing::ReadBarcode(view, ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode));
    ASSERT_TRUE(read.isValid());
    EXPECT_EQ(read.text(), text);
    // ZXing also accepts mirrored codes, so a correct text alone would not prove the orientation.
    EXPECT_FALSE(read.isMirrored());
}

TEST(QRScanner, ReadsALongTextInAFullHDFrame)
{
    const QByteArray text = QByteArray("https://example.org/login?code=").append(QByteArray(300, 'A'));
    const QImage frame = frameWith(qrencode(text, 3), 8, 0.05, QSize(1920, 1080));
    EXPECT_EQ(QRScanner::examine(frame), QString::fromLatin1(text));
}

TEST(QRScanner, AFrameWithoutACodeGivesNothing)
{
    SimulatedVideoCamera camera;
    EXPECT_TRUE(QRScanner::examine(camera.renderFrame(QSize(1280, 720), 0)).isEmpty());
    EXPECT_TRUE(QRScanner::examine(QImage()).isEmpty());
}

TEST(QRScanner, ControlCharactersAreStrippedAndTheLengthBounded)
{
    // Only the control characters go: the escape byte is removed, but the printable "[31m" after
    // it stays in the text.
    const QByteArray text = "QUASKEN:\x1b[31macme\r\n:0042\x07\x7f";
    EXPECT_EQ(QRScanner::examine(frameWith(qrencode(text, 4), 0, 0)), QStringLiteral("QUASKEN:[31macme:0042"));
    const QByteArray longText(2100, '7');
    const QString read = QRScanner::examine(frameWith(qrencode(longText, 2), 0, 0, QSize(1920, 1080)));
    EXPECT_EQ(read.size(), ScannedText::maximumLength);
}

TEST(ScannedText, Cleans)
{
    // Besides ASCII controls this covers the right-to-left override U+202E, the line separator
    // U+2028 and the C1 control U+0085, which could disturb how the text is shown.
    EXPECT_EQ(ScannedText::clean(QStringLiteral("a\tb\u0000c\u202Ed\u2028e\u0085f")), QStringLiteral("abcdef"));
    EXPECT_EQ(ScannedText::clean(QStringLiteral("Grüße 🙂")), QStringLiteral("Grüße 🙂"));
    // A pair is never cut in half at the limit.
    const QString edge = QString(ScannedText::maximumLength - 1, u'x') + QStringLiteral("🙂");
    // The emoji takes two UTF-16 units, so the input is one unit over the limit. Dropping the
    // whole pair leaves the result one unit below it.
    EXPECT_EQ(ScannedText::clean(edge), QString(ScannedText::maximumLength - 1, u'x'));
}

TEST(QRScanner, LatchesOnTheFirstCode)
{
    SimulatedVideoCamera camera;
    QRScanner scanner;
    QSignalSpy found(&scanner, &QRScanner::codeFound);
    // The scanner is the context object, so the connection ends with it and no frame reaches a
    // scanner that is gone.
    QObject::connect(&camera, &VideoCamera::frameArrived, &scanner, [&](const QImage& f) { scanner.offer(f); });
    camera.start();
    // Frames without a code first: nothing is found and scanning goes on.
    ASSERT_TRUE(waitUntil([&] { return scanner.examinedFrames() >= 3; }));
    EXPECT_EQ(found.count(), 0);
    camera.showCode(qrencode("first", 5));
    ASSERT_TRUE(waitUntil([&] { return found.count() >= 1; }));
    camera.showCode(qrencode("second", 5));
    const int examined = scanner.examinedFrames();
    const int dropped = scanner.droppedFrames();
    // Once a code is found, further frames are counted as dropped. Ten more drops prove that
    // frames kept coming, so the unchanged examined count is due to the latch and not to a silent
    // camera.
    ASSERT_TRUE(waitUntil([&] { return scanner.droppedFrames() >= dropped + 10; }));
    EXPECT_EQ(found.count(), 1);
    EXPECT_EQ(found.first().first().toString(), QStringLiteral("first"));
    EXPECT_EQ(scanner.examinedFrames(), examined);
    EXPECT_TRUE(scanner.hasDetected());
}

TEST(QRScanner, ACodeWithNothingLeftAfterCleaningIsPassedOver)
{
    SimulatedVideoCamera camera;
    QRScanner scanner;
    QSignalSpy found(&scanner, &QRScanner::codeFound);
    QObject::connect(&camera, &VideoCamera::frameArrived, &scanner, [&](const QImage& f) { scanner.offer(f); });
    // Each of these characters is stripped, so the code decodes but leaves an empty text. That
    // must neither be reported nor latch the scanner, or the next code would be missed.
    camera.showCode(qrencode("\x07\x1b\r\n", 6));
    camera.start();
    ASSERT_TRUE(waitUntil([&] { return scanner.examinedFrames() >= 3; }));
    EXPECT_EQ(found.count(), 0);
    EXPECT_FALSE(scanner.hasDetected());
    camera.showCode(qrencode("next", 6));
    ASSERT_TRUE(waitUntil([&] { return found.count() == 1; }));
    EXPECT_EQ(found.first().first().toString(), QStringLiteral("next"));
}

TEST(QRScanner, DropsFramesWhileBusy)
{
    QRScanner scanner;
    // A large noisy frame without a code keeps the scanner busy for a while and can never latch
    // it.
    const QImage frame = frameWith(QImage(), 0, 0.3, QSize(1920, 1080));
    int accepted = 0;
    for (int i = 0; i < 20; ++i)
        accepted += scanner.offer(frame) ? 1 : 0;
    EXPECT_LT(accepted, 20);
    EXPECT_EQ(scanner.droppedFrames(), 20 - accepted);
    // Accepted frames count as examined only when their work is done, so the counts are compared
    // after the scanner is idle.
    ASSERT_TRUE(waitUntil([&] { return !scanner.isBusy(); }));
    EXPECT_EQ(scanner.examinedFrames(), accepted);
}

} // namespace
