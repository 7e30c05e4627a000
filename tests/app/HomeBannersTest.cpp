// The Home tab's login step shows the camera's banner only while photos come from the USB camera.
#include "ShownApp.h"
#include "foundation/DefaultsStore.h"
#include "ui/camera/PTPCameraStatusBanner.h"
#include "ui/shell/ContentView.h"

#include <QTabWidget>

#include <gtest/gtest.h>

namespace {

TEST(HomeBannersTest, TheCameraBannerFollowsTheCameraSource)
{
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("builtin"));
    ShownApp shown;
    MainWindow* window = shown.window();
    ASSERT_NE(window, nullptr);
    window->contentView()->setTab(ContentView::Tab::capture);
    auto* banner = window->findChild<PTPCameraStatusBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_FALSE(banner->isVisible());

    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("ptpCamera"));
    EXPECT_TRUE(banner->isVisible());
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("builtin"));
    EXPECT_FALSE(banner->isVisible());
}

} // namespace
