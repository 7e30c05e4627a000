/*
 * Runs one camera tab over two fake camera managers and checks which one it treats as active as
 * their connection states change. Each state change is followed at once, with no event loop
 * between.
 */
#include "support/FakeCameraManager.h"
#include "support/ThemeScreenshots.h"
#include "ui/camera/PTPCameraTab.h"

#include <QDir>

#include <gtest/gtest.h>

namespace {

TEST(CameraWindowNikonTest, ShowsTheNikonBodyWhileItIsTheOneConnected)
{
    FakeCameraManager canon;
    FakeCameraManager nikon;
    PTPCameraTab tab(canon);
    tab.addCamera(nikon);
    tab.resize(1100, 760);
    tab.show();
    // Showing the tab asks each manager to start monitoring, the added one included.
    EXPECT_EQ(canon.autoMonitorCalls, 1);
    EXPECT_EQ(nikon.autoMonitorCalls, 1);
    EXPECT_EQ(&tab.activeCamera(), &canon);

    nikon.set(PTPConnectionState::connected(), QStringLiteral("D5100"));
    ASSERT_TRUE(tab.showsRootView());
    EXPECT_EQ(&tab.activeCamera(), &nikon);
    EXPECT_TRUE(uitest::screenshot(tab, QStringLiteral("camera-nikon")));

    // A Canon body connected meanwhile takes the window; the Nikon one shows again once it leaves.
    canon.set(PTPConnectionState::connected(), QStringLiteral("Canon EOS 60D"));
    EXPECT_EQ(&tab.activeCamera(), &canon);
    ASSERT_TRUE(tab.showsRootView());
    canon.set(PTPConnectionState::searching());
    EXPECT_EQ(&tab.activeCamera(), &nikon);
    EXPECT_TRUE(tab.showsRootView());

    nikon.set(PTPConnectionState::searching());
    EXPECT_FALSE(tab.showsRootView());
    // With neither body connected the tab is back where it began: prompt shown, first manager
    // active.
    EXPECT_EQ(&tab.activeCamera(), &canon);
}

} // namespace
