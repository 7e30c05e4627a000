// The screens' shutter button: take the photo and bring it in.
#include "support/CameraRig.h"

#include "ptp/CanonEOSOpcode.h"

#include <QFileInfo>

using namespace cameratest;
using namespace Qt::Literals::StringLiterals;

namespace {

class ShutterButtonTest : public CameraRig { };

TEST_F(ShutterButtonTest, StartsTheSessionWhenNoneRunsAndThePhotoEndsOnDisk)
{
    connectCamera();
    ASSERT_FALSE(manager->tether().isSessionRunning());
    int announced = 0;
    QObject::connect(manager.get(), &PTPCameraManaging::capturedPhotosChanged, manager.get(), [&] { ++announced; });

    manager->captureAndDownload();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 1; }))
        << manager->tether().debugLog().toStdString();
    EXPECT_TRUE(manager->tether().isSessionRunning());
    EXPECT_TRUE(QFileInfo(manager->savedPhotoURLs().value(0)).isFile());
    EXPECT_EQ(scratchFiles().size(), 1);
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(body->shotsTaken(), 1);
    EXPECT_FALSE(manager->lastErrorMessage().has_value());

    // With the session running the next press only fires.
    manager->captureAndDownload();
    ASSERT_TRUE(runUntil([&] { return manager->savedPhotoCount() == 2; }));
    EXPECT_EQ(body->shotsTaken(), 2);
    EXPECT_EQ(log.messages(u"ptp.session"_s).count(u"=== Session started ==="_s), 1);
}

TEST_F(ShutterButtonTest, WithoutACameraOrASessionNoShutterFires)
{
    manager->captureAndDownload();
    settle();
    EXPECT_EQ(manager->lastErrorMessage(), u"No camera connected"_s);

    connectCamera();
    // The camera refuses remote mode: no session can start, so no photo is taken that nothing would bring in.
    tether().debugLeaveRemoteMode();
    settle();
    body->answerError(CanonEOSOpcode::setRemoteMode, 0x2002, -1);
    manager->captureAndDownload();
    ASSERT_TRUE(runUntil(
        [&] { return manager->lastErrorMessage() == u"Capture failed: the capture session could not start"_s; }));
    settle();
    EXPECT_FALSE(manager->tether().isSessionRunning());
    EXPECT_EQ(body->shotsTaken(), 0);
    EXPECT_EQ(operationCount(CanonEOSOpcode::remoteReleaseOn), 0);
}

} // namespace
