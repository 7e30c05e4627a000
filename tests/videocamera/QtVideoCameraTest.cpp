#include "videocamera/QtVideoCamera.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Without a video device the real backend is an empty camera: nothing starts,
// no photo comes, and nothing crashes.
TEST(QtVideoCamera, WithoutADeviceItStaysIdle)
{
    if (!QDir(QStringLiteral("/dev")).entryList({QStringLiteral("video*")}, QDir::System).isEmpty())
        GTEST_SKIP() << "this machine has a video device";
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

} // namespace
