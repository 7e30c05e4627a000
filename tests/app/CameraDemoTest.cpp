// The camera window of the program over the Canon manager and the simulated
// EOS body, as `scripts/run --demo` shows it.
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "foundation/AppEvents.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraRollView.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(CameraDemoTest, SheetConnectsToTheSimulatedBodyAndTakesAPhoto)
{
    qputenv("QUORVEX_SIMULATED_DEVICES", "canon-eos");
    QuorvexApp::registerSimulatedDevices();
    auto& camera = CanonCameraManager::shared();
    MainWindow window(&camera);
    window.show();
    emit AppEvents::shared().openPTPCameraSheet();
    CameraSheet* sheet = window.contentView()->cameraSheet();
    ASSERT_NE(sheet, nullptr);
    auto* tab = sheet->findChild<PTPCameraTab*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab->showsRootView(); }, std::chrono::seconds(30)))
        << camera.connectionState().message().toStdString();

    auto* screen = tab->findChild<TetheredCaptureView*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(tab->findChild<CameraRollView*>(), nullptr);
    screen->shutterButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera.savedPhotoCount() == 1; }, std::chrono::seconds(30)));
    const QString saved = camera.savedPhotoURLs().value(0);
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith(QStringLiteral("IMG_")));
    EXPECT_EQ(screen->photosButton()->text(), QStringLiteral("Photos: 1"));
    sheet->grab().save(QDir::currentPath() + QStringLiteral("/camera-demo.png"));
    camera.disconnect();
    testsupport::waitUntil([&] { return camera.connectionState().kind() != PTPConnectionState::Kind::connected; });
}

} // namespace
