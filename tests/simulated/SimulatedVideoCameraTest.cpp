/*
 * Drives a simulated webcam through its start, frames, photos and stop, and checks how it is
 * registered as a fallback source. Frames and photos arrive as signals once the event loop runs,
 * so the tests attach a spy first, make the request and then wait.
 */
#include "simulated/SimulatedVideoCamera.h"
#include "simulated/SimulatedDevices.h"
#include "support/TestSupport.h"
#include "videocamera/VideoCameraSource.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using testsupport::waitUntil;

namespace {

TEST(SimulatedVideoCamera, StartsAsynchronouslyAndSendsMovingFrames)
{
    SimulatedVideoCamera camera;
    QSignalSpy frames(&camera, &VideoCamera::frameArrived);
    camera.start();
    // The second call is made while the first is pending and must not count as another start.
    // Neither takes effect before the event loop runs.
    camera.start();
    EXPECT_FALSE(camera.isRunning());
    ASSERT_TRUE(waitUntil([&] { return frames.count() >= 2; }));
    EXPECT_EQ(camera.startCount(), 1);
    const QImage a = frames[0].first().value<QImage>();
    const QImage b = frames[1].first().value<QImage>();
    EXPECT_EQ(a.size(), QSize(1280, 720));
    EXPECT_NE(a, b);
    camera.stop();
    // Counted after the stop, so frames that came earlier don't matter.
    const int count = int(frames.count());
    // A camera still running would have sent several frames (one every 33 ms) in that time.
    EXPECT_FALSE(waitUntil([&] { return frames.count() > count; }, std::chrono::milliseconds(200)));
}

TEST(SimulatedVideoCamera, TakesPhotosAtTheSizesItClaims)
{
    SimulatedVideoCamera camera;
    QSignalSpy photos(&camera, &VideoCamera::photoTaken);
    camera.start();
    ASSERT_TRUE(waitUntil([&] { return camera.isRunning(); }));
    camera.takePhoto(QSize(1280, 720));
    // An empty size asks for the largest photo. Photos arrive in the order requested, and the
    // sizes are recorded as asked for, not as delivered.
    camera.takePhoto(QSize());
    camera.takePhoto(QSize(333, 222)); // not offered: its largest
    ASSERT_TRUE(waitUntil([&] { return photos.count() == 3; }));
    EXPECT_EQ(photos[0].first().value<QImage>().size(), QSize(1280, 720));
    EXPECT_EQ(photos[1].first().value<QImage>().size(), QSize(1920, 1080));
    EXPECT_EQ(photos[2].first().value<QImage>().size(), QSize(1920, 1080));
    EXPECT_EQ(camera.requestedSizes(), (QList<QSize>{QSize(1280, 720), QSize(), QSize(333, 222)}));
}

TEST(SimulatedVideoCamera, FallsBackToVideoSizesWithoutPhotoSizes)
{
    SimulatedVideoCamera camera;
    // The 1 makes the second format active, so its video size is the one still size on offer.
    camera.setFormats({{QSize(640, 480), {}}, {QSize(1280, 720), {}}}, 1);
    EXPECT_EQ(camera.activeStillSizes(), QList<QSize>{QSize(1280, 720)});
    EXPECT_EQ(camera.allStillSizes(), (QList<QSize>{QSize(640, 480), QSize(1280, 720)}));
    EXPECT_NEAR(camera.videoAspect(), 16.0 / 9.0, 1e-9);
}

TEST(SimulatedDevices, WebcamIsRegisteredByName)
{
    EXPECT_FALSE(SimulatedDevices::registerVideoCamera({QStringLiteral("canon-eos")}));
    ASSERT_TRUE(SimulatedDevices::registerVideoCamera({QStringLiteral("canon-eos"), QStringLiteral(" webcam")}));
    // Checked just where no video device exists, as a real camera could be chosen instead.
    if (QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty()) {
        auto camera = VideoCameraSource::create();
        ASSERT_TRUE(camera);
        EXPECT_EQ(camera->name(), QStringLiteral("Simulated Webcam"));
    }
    EXPECT_TRUE(VideoCameraSource::isCameraAvailable());
    // The fallback is shared by the whole process, so it is cleared for later tests.
    VideoCameraSource::setFallback({});
}

} // namespace
