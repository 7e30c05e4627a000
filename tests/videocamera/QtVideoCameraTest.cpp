#include "videocamera/QtVideoCamera.h"
#include "support/RerunTest.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

/// Outside a run with the tests' camera, runs the current test again in one and
/// answers false; true in that run. `stalls`: its first stream hangs after one frame.
bool withTheTestCamera(bool stalls = false)
{
    if (qEnvironmentVariableIsSet("QUORVEX_TEST_CAMERA"))
        return true;
    QTemporaryDir registry;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (stalls)
        environment.insert(QStringLiteral("QUORVEX_TEST_CAMERA_STALLS"), QStringLiteral("1"));
    environment.insert(QStringLiteral("QUORVEX_TEST_CAMERA"), QStringLiteral("1"));
    environment.insert(QStringLiteral("GST_PLUGIN_PATH"), QStringLiteral(QUORVEX_TEST_CAMERA_PLUGIN_DIR));
    environment.insert(QStringLiteral("GST_REGISTRY"), registry.filePath(QStringLiteral("registry.bin")));
    // Read in this process, not by GStreamer's scanner: in the sanitizer build the plugin needs
    // the sanitizer's runtime, which only this process has.
    environment.insert(QStringLiteral("GST_REGISTRY_FORK"), QStringLiteral("no"));
    environment.insert(QStringLiteral("QT_MEDIA_BACKEND"), QStringLiteral("gstreamer"));
    testsupport::rerunCurrentTest(QStringLiteral("env"), {}, environment);
    return false;
}

// Without a video device the real backend is an empty camera: nothing starts,
// no photo comes, and nothing crashes.
TEST(QtVideoCamera, WithoutADeviceItStaysIdle)
{
    if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a video device";
    if (qEnvironmentVariableIsSet("GST_PLUGIN_PATH"))
        GTEST_SKIP() << "GStreamer may find a camera here";
    QtVideoCamera camera;
    QSignalSpy photos(&camera, &VideoCamera::photoTaken);
    EXPECT_FALSE(camera.isAvailable());
    EXPECT_TRUE(camera.formats().isEmpty());
    EXPECT_EQ(camera.activeFormat(), -1);
    EXPECT_EQ(camera.videoAspect(), 0);
    camera.start();
    camera.takePhoto(QSize(640, 480));
    EXPECT_FALSE(camera.isRunning());
    camera.stop();
    EXPECT_EQ(photos.count(), 0);
}

// With a camera, through Qt Multimedia's GStreamer backend: a device of the
// tests' own GStreamer plugin that shows a moving test picture, as a webcam
// would through its driver. The backend lists it with its formats, starts it,
// hands its frames on, takes a photo, and stops it: no frame comes after.
TEST(QtVideoCamera, ACameraStartsSendsItsFramesTakesAPhotoAndStops)
{
    if (!withTheTestCamera())
        return;
    QtVideoCamera camera;
    ASSERT_TRUE(camera.isAvailable());
    EXPECT_EQ(camera.name(), QStringLiteral("Quorvex Test Camera"));
    QList<QSize> sizes;
    for (const VideoCameraFormat& format : camera.formats())
        sizes << format.videoSize;
    std::sort(sizes.begin(), sizes.end(), [](QSize a, QSize b) { return a.width() < b.width(); });
    EXPECT_EQ(sizes, (QList<QSize>{QSize(640, 480), QSize(1280, 720)}));
    ASSERT_GE(camera.activeFormat(), 0);
    EXPECT_EQ(camera.formats().at(camera.activeFormat()).videoSize, QSize(1280, 720)); // the largest

    QSignalSpy frames(&camera, &VideoCamera::frameArrived);
    QSignalSpy photos(&camera, &VideoCamera::photoTaken);
    QSignalSpy running(&camera, &VideoCamera::runningChanged);
    camera.start();
    // The picture moves (a stream started again after it hung begins with its first picture again).
    const auto frame = [&](qsizetype i) { return frames.at(i).first().value<QImage>(); };
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return frames.count() >= 3 && frame(frames.count() - 1) != frame(0); }, 20s))
        << frames.count() << " frames";
    EXPECT_TRUE(camera.isRunning());
    ASSERT_GE(running.count(), 1);
    EXPECT_TRUE(running.first().first().toBool());
    EXPECT_EQ(frame(0).size(), QSize(1280, 720));

    camera.takePhoto(QSize(1280, 720));
    ASSERT_TRUE(testsupport::waitUntil([&] { return photos.count() == 1; }, 20s));
    const QImage photo = photos.first().first().value<QImage>();
    EXPECT_EQ(photo.size(), QSize(1280, 720));

    camera.stop();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera.isRunning(); }));
    EXPECT_FALSE(running.last().first().toBool());
    ASSERT_TRUE(testsupport::handlePostedEvents()); // frames already on their way have come
    const qsizetype stopped = frames.count();
    // A camera still running sends a frame every 33 ms (Qt 6.4's backend went on doing so).
    EXPECT_FALSE(testsupport::waitUntil([&] { return frames.count() > stopped; }, 300ms));

    // Started again, it runs again.
    camera.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return frames.count() >= stopped + 3; }, 20s));
    EXPECT_TRUE(camera.isRunning());
    camera.stop();
    EXPECT_FALSE(camera.isRunning());
}

// Qt's renderer waits at most 300 ms for the GUI thread to take each frame, and a
// frame it gives up on while the GUI thread is taking it ends the stream. A GUI thread
// busy for longer than that while a frame comes (a slow redraw, a loaded machine)
// must not leave the camera dark for good.
TEST(QtVideoCamera, AGuiThreadBusyWhenAFrameComesLeavesTheCameraRunning)
{
    if (!withTheTestCamera())
        return;
    QtVideoCamera camera;
    ASSERT_TRUE(camera.isAvailable());
    QSignalSpy frames(&camera, &VideoCamera::frameArrived);
    bool busied = false;
    QObject::connect(&camera, &VideoCamera::frameArrived, &camera, [&] {
        // The busy moment itself, twice the renderer's patience: no event is handled meanwhile.
        if (!std::exchange(busied, true))
            std::this_thread::sleep_for(600ms);
    });
    camera.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return frames.count() >= 5; }, 20s)) << frames.count() << " frames";
    EXPECT_TRUE(camera.isRunning());
    camera.stop();
}

// Qt 6.4's backend now and then leaves the sink it links into the running pipeline waiting
// after its first frame (a loaded machine makes it likelier): the webcam would stay on a still
// picture for good. A stream that stops sending while the camera runs is started again.
TEST(QtVideoCamera, AStreamThatHangsAfterItsFirstFrameIsStartedAgain)
{
    if (!withTheTestCamera(true))
        return;
    QtVideoCamera camera;
    ASSERT_TRUE(camera.isAvailable());
    QSignalSpy frames(&camera, &VideoCamera::frameArrived);
    camera.start();
    ASSERT_TRUE(testsupport::waitUntil([&] { return frames.count() >= 5; }, 30s)) << frames.count() << " frames";
    EXPECT_TRUE(camera.isRunning());
    const QImage first = frames.first().first().value<QImage>();
    EXPECT_NE(first, frames.last().first().value<QImage>()) << "the picture moves again";
    camera.stop();
    EXPECT_FALSE(camera.isRunning());
}

} // namespace
