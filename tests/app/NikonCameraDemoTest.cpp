// The camera window of the program over the Nikon manager and the simulated
// Nikon body, as `QUORVEX_SIMULATED_DEVICES=nikon scripts/run --demo` shows it.
#include "CameraWindowOpening.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "camera/NikonCameraManager.h"
#include "foundation/AppEvents.h"
#include "simulated/SimulatedDevices.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/camera/CameraCapturePanel.h"
#include "ui/camera/ConnectionPromptView.h"
#include "ui/camera/ConnectionStatusView.h"
#include "ui/camera/MacRootView.h"
#include "ui/camera/NikonSettingsPanel.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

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
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr) << nikon.connectionState().message().toStdString();
    CameraSheet* sheet = uitest::named<CameraSheet>(window, "cameraSheet");
    EXPECT_EQ(&tab->activeCamera(), &nikon);
    EXPECT_EQ(nikon.cameraName(), QStringLiteral("D5100"));

    auto* panel = tab->findChild<CameraCapturePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(uitest::named<QPushButton>(panel, "liveViewButton")->isHidden());
    uitest::named<QPushButton>(panel, "takePhotoButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return nikon.savedPhotoCount() == 1; }, std::chrono::seconds(30)));
    const QString saved = nikon.savedPhotoURLs().value(0);
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_EQ(QFileInfo(saved).fileName(), QStringLiteral("nikon-FFFF0001.jpg"));
    EXPECT_EQ(uitest::named<QLabel>(panel, "countLabel")->text(), QStringLiteral("Photos saved this session: 1"));
    // The newest photo is shown from its file, made off the GUI thread: the Nikon manager keeps
    // no decoded copy.
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return !uitest::named<QLabel>(panel, "previewLabel")->pixmap().isNull(); }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("camera-nikon-demo")));

    // Only what the body has is offered: its settings, and no camera roll.
    MacRootView* root = uitest::findNamed<MacRootView>(tab, "rootView");
    EXPECT_FALSE(root->offers(MacRootView::Section::roll));
    ASSERT_TRUE(root->offers(MacRootView::Section::settings));
    root->setSelection(MacRootView::Section::settings);
    auto* settings = tab->findChild<NikonSettingsPanel*>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->isVisible());
    ASSERT_TRUE(testsupport::waitUntil([&] { return nikon.settingLabels().aperture != QStringLiteral("\u2014"); }));
    EXPECT_EQ(settings->valueLabel(NikonSettingsPanel::aperture)->text(), nikon.settingLabels().aperture);

    // A value the camera cannot read is refused before anything is sent.
    const QString before = nikon.settingLabels().aperture;
    QTest::keyClicks(settings->field(NikonSettingsPanel::aperture), QStringLiteral("f/abc"));
    settings->setButton(NikonSettingsPanel::aperture)->click();
    EXPECT_TRUE(settings->errorText().contains(QStringLiteral("not an aperture")))
        << settings->errorText().toStdString();
    EXPECT_EQ(nikon.settingLabels().aperture, before);

    // Typed as the camera writes it, it goes to the body and comes back on the screen.
    settings->field(NikonSettingsPanel::aperture)->clear();
    QTest::keyClicks(settings->field(NikonSettingsPanel::aperture), QStringLiteral("f/8"));
    QTest::keyClick(settings->field(NikonSettingsPanel::aperture), Qt::Key_Return);
    ASSERT_TRUE(testsupport::waitUntil([&] { return nikon.settingLabels().aperture == QStringLiteral("f/8"); }));
    EXPECT_EQ(settings->valueLabel(NikonSettingsPanel::aperture)->text(), QStringLiteral("f/8"));
    EXPECT_TRUE(settings->errorText().isEmpty());
    settings->field(NikonSettingsPanel::shutterSpeed)->setText(QStringLiteral("1/250"));
    settings->setButton(NikonSettingsPanel::shutterSpeed)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return nikon.settingLabels().shutterSpeed == QStringLiteral("1/250"); }));
    QComboBox* balance = uitest::named<QComboBox>(settings, "whiteBalancePicker");
    const int daylight = balance->findText(QStringLiteral("Daylight"), Qt::MatchFixedString);
    ASSERT_GE(daylight, 0);
    balance->setCurrentIndex(daylight);
    emit balance->activated(daylight);
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return nikon.settingLabels().whiteBalance.compare(QStringLiteral("Daylight"), Qt::CaseInsensitive) == 0;
    }));
    // Read back from the body, the values stand.
    uitest::button(settings, QStringLiteral("Read from Camera"))->click();
    QCoreApplication::processEvents();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return settings->valueLabel(NikonSettingsPanel::shutterSpeed)->text() == QStringLiteral("1/250"); }));
    EXPECT_EQ(settings->valueLabel(NikonSettingsPanel::aperture)->text(), QStringLiteral("f/8"));
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("camera-nikon-settings")));

    // The body rounds what it takes: the label says what it holds, not what was typed.
    settings->field(NikonSettingsPanel::shutterSpeed)->setText(QStringLiteral("1/4000"));
    settings->setButton(NikonSettingsPanel::shutterSpeed)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] {
        return settings->valueLabel(NikonSettingsPanel::shutterSpeed)->text() == QStringLiteral("1/3333");
    })) << settings->valueLabel(NikonSettingsPanel::shutterSpeed)->text().toStdString();
    EXPECT_TRUE(settings->errorText().isEmpty());

    // A value the body refuses is said, with its answer, and the label keeps the body's value.
    QTest::keyClicks(settings->field(NikonSettingsPanel::aperture), QStringLiteral("f/1.0"));
    settings->setButton(NikonSettingsPanel::aperture)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !settings->errorText().isEmpty(); }));
    EXPECT_EQ(settings->errorText(),
        QStringLiteral("The camera refused the aperture f/1.0: Value not accepted by the camera (0x201C). "
                       "It stays at f/8."));
    EXPECT_EQ(settings->valueLabel(NikonSettingsPanel::aperture)->text(), QStringLiteral("f/8"));
    uitest::ReadingReport refusedReading;
    refusedReading.readInThemes(sheet, QStringLiteral("camera-nikon-refused"));
    refusedReading.expectReadable();
    // The next value the body takes clears the message.
    settings->field(NikonSettingsPanel::aperture)->setText(QStringLiteral("f/5.6"));
    settings->setButton(NikonSettingsPanel::aperture)->click();
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return settings->valueLabel(NikonSettingsPanel::aperture)->text() == QStringLiteral("f/5.6"); }));
    EXPECT_TRUE(settings->errorText().isEmpty());

    // Unplugged, the window asks for the Nikon it showed, not for a Canon, and says that it
    // went: the status line follows the Nikon body, not the Canon manager that has none.
    EXPECT_EQ(SimulatedDevices::control(QStringLiteral("unplug nikon")), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tab->showsRootView(); }));
    auto* title = uitest::named<QLabel>(tab, "promptTitle");
    EXPECT_EQ(title->text(), QStringLiteral("Connect Your Nikon Camera"));
    EXPECT_TRUE(title->isVisible());
    const auto status = [&] {
        auto* prompt = uitest::named<ConnectionPromptView>(tab, "promptView");
        return uitest::named<ConnectionStatusView>(prompt, "statusView")->statusText();
    };
    EXPECT_EQ(status(), QStringLiteral("The camera was disconnected"));
    EXPECT_TRUE(nikon.cameraWentAway());
    uitest::ReadingReport unpluggedReading;
    unpluggedReading.readInThemes(sheet, QStringLiteral("camera-nikon-unplugged"));
    unpluggedReading.expectReadable();
    // Plugged back, the body's views come back by themselves, ready to shoot.
    EXPECT_EQ(SimulatedDevices::control(QStringLiteral("plug nikon")), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab->showsRootView(); }, std::chrono::seconds(30)));
    EXPECT_FALSE(nikon.cameraWentAway());
    panel = tab->findChild<CameraCapturePanel*>();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(uitest::named<QPushButton>(panel, "takePhotoButton")->isEnabled());
    // The operator's "Disconnect" is no going of the camera.
    uitest::named<QToolButton>(uitest::named<MacRootView>(tab, "rootView"), "disconnectButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tab->showsRootView(); }));
    EXPECT_FALSE(nikon.cameraWentAway());
    EXPECT_NE(status(), QStringLiteral("The camera was disconnected"));
}

} // namespace
