// The camera window of the program over the Nikon manager and the simulated
// Nikon body, as `QUORVEX_SIMULATED_DEVICES=nikon scripts/run --demo` shows it.
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "camera/NikonCameraManager.h"
#include "foundation/AppEvents.h"
#include "support/TestSupport.h"
#include "ui/camera/CameraCapturePanel.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace {

TEST(NikonCameraDemoTest, SheetConnectsToTheSimulatedNikonAndTakesAPhoto)
{
    qputenv("QUORVEX_SIMULATED_DEVICES", "nikon");
    QuorvexApp::registerSimulatedDevices();
    auto& canon = CanonCameraManager::shared();
    auto& nikon = NikonCameraManager::shared();
    nikon.clearScratchFolder();
    MainWindow window(&canon, {}, {}, {}, {}, nullptr, &nikon);
    window.show();
    emit AppEvents::shared().openPTPCameraSheet();
    CameraSheet* sheet = window.contentView()->cameraSheet();
    ASSERT_NE(sheet, nullptr);
    auto* tab = sheet->findChild<PTPCameraTab*>();
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab->showsRootView(); }, std::chrono::seconds(30)))
        << nikon.connectionState().message().toStdString();
    EXPECT_EQ(&tab->activeCamera(), &nikon);
    EXPECT_EQ(nikon.cameraName(), QStringLiteral("D5100"));

    auto* panel = tab->findChild<CameraCapturePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->liveViewButton()->isHidden());
    panel->takePhotoButton()->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return nikon.savedPhotoCount() == 1; }, std::chrono::seconds(30)));
    const QString saved = nikon.savedPhotoURLs().value(0);
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(QFileInfo(saved).fileName(), QStringLiteral("nikon-FFFF0001.jpg"));
    EXPECT_EQ(panel->countLabel()->text(), QStringLiteral("Photos saved this session: 1"));
    // The newest photo is shown from its file: the Nikon manager keeps no decoded copy.
    EXPECT_FALSE(panel->previewLabel()->pixmap().isNull());
    QCoreApplication::processEvents();
    sheet->grab().save(QDir::currentPath() + QStringLiteral("/camera-nikon-demo.png"));
    nikon.disconnect();
}

} // namespace
