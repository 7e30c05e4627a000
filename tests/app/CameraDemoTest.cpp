// The camera window of the program over the Canon manager and the simulated
// EOS body, as `scripts/run --demo` shows it.
#include "CameraWindowOpening.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "foundation/AppEvents.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/camera/AdvancedDebugControls.h"
#include "ui/camera/CameraRollView.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/SessionDebugPanel.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/shell/CameraSheet.h"
#include "ui/shell/ContentView.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLocalSocket>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

/// The program's shared manager, with the simulated Canon body on its bus.
CanonCameraManager& simulatedCanon()
{
    qputenv("QUORVEX_SIMULATED_DEVICES", "canon-eos");
    QuorvexApp::registerSimulatedDevices();
    return CanonCameraManager::shared();
}

TEST(CameraDemoTest, SheetConnectsToTheSimulatedBodyAndTakesAPhoto)
{
    auto& camera = simulatedCanon();
    MainWindow window(&camera);
    window.show();
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr) << camera.connectionState().message().toStdString();
    CameraSheet* sheet = uitest::named<CameraSheet>(window, "cameraSheet");

    auto* screen = tab->findChild<TetheredCaptureView*>();
    ASSERT_NE(screen, nullptr);
    EXPECT_NE(tab->findChild<CameraRollView*>(), nullptr);
    uitest::named<ShutterButton>(screen, "shutterButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera.savedPhotoCount() == 1; }, std::chrono::seconds(30)));
    const QString saved = camera.savedPhotoURLs().value(0);
    EXPECT_TRUE(QFileInfo(saved).isFile());
    EXPECT_TRUE(QFileInfo(saved).fileName().startsWith(QStringLiteral("IMG_")));
    EXPECT_EQ(uitest::named<QPushButton>(screen, "photosButton")->text(), QStringLiteral("Photos: 1"));
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("camera-demo")));

    // The body starts on M: the shutter speed reads as a speed and can be set from the host.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera.shutterSpeedOptions().isEmpty(); }));
    EXPECT_FALSE(camera.shutterSpeed().startsWith(QStringLiteral("Tv 0x"))) << camera.shutterSpeed().toStdString();
    const QString faster = camera.shutterSpeedOptions().constLast();
    camera.setShutterSpeed(faster);
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera.shutterSpeed() == faster; }));
    ASSERT_TRUE(testsupport::waitUntil([&] {
        const auto pills = uitest::shownInOrder<SettingPill>(screen);
        return pills.size() == 4 && pills[1]->value() == faster;
    }));

    // At the sheet's default size (no larger than the window it stands over), with the advanced
    // controls open, every control can be brought into view, and the status line lies over none of them.
    EXPECT_EQ(sheet->size(), QSize(1100, 760).boundedTo(window.size()));
    SessionDebugPanel* panel = uitest::named<SessionDebugPanel>(screen, "sessionPanel");
    uitest::named<QToolButton>(panel, "advancedToggle")->click();
    QCoreApplication::processEvents();
    auto* outer = screen->findChild<QScrollArea*>(QStringLiteral("tetherScroll"));
    ASSERT_NE(outer, nullptr);
    QList<QAbstractButton*> controls
        = uitest::named<AdvancedDebugControls>(panel, "advancedControls")->findChildren<QAbstractButton*>();
    ASSERT_GE(controls.size(), 3);
    EXPECT_EQ(controls.back()->text(), QStringLiteral("Lock+DL+Unlock"));
    controls << uitest::named<QPushButton>(panel, "startButton") << uitest::named<QPushButton>(panel, "stopButton")
             << uitest::named<ShutterButton>(screen, "shutterButton")
             << uitest::named<QPushButton>(screen, "photosButton")
             << uitest::named<QPushButton>(screen, "revealButton");
    const auto globalRect = [](const QWidget* w) { return QRect(w->mapToGlobal(QPoint(0, 0)), w->size()); };
    for (QAbstractButton* control : controls) {
        for (QWidget* up = control->parentWidget(); up; up = up->parentWidget()) {
            if (auto* area = qobject_cast<QScrollArea*>(up))
                area->ensureWidgetVisible(control, 0, 0);
        }
        QCoreApplication::processEvents();
        const QRect where = globalRect(control);
        EXPECT_TRUE(globalRect(outer->viewport()).contains(where)) << control->text().toStdString();
        EXPECT_TRUE(globalRect(sheet).contains(where)) << control->text().toStdString();
        EXPECT_TRUE(control->isVisible()) << control->text().toStdString();
    }
    // The status line below the controls covers none of them.
    QLabel* status = nullptr;
    for (QLabel* label : panel->findChildren<QLabel*>(Qt::FindDirectChildrenOnly))
        if (label->text() == panel->statusLine() && !label->text().isEmpty())
            status = label;
    auto* inner = panel->findChild<QScrollArea*>();
    ASSERT_NE(inner, nullptr);
    if (status) {
        for (QAbstractButton* control :
            uitest::named<AdvancedDebugControls>(panel, "advancedControls")->findChildren<QAbstractButton*>()) {
            const QRect shown = globalRect(control) & globalRect(inner->viewport());
            EXPECT_FALSE(globalRect(status).intersects(shown)) << control->text().toStdString();
        }
    }
    outer->ensureWidgetVisible(uitest::named<QToolButton>(panel, "advancedToggle"));
    EXPECT_TRUE(uitest::screenshot(*sheet, QStringLiteral("camera-demo-advanced")));
    camera.disconnect();
    testsupport::waitUntil([&] { return camera.connectionState().kind() != PTPConnectionState::Kind::connected; });
}

// The demo's cable, pulled and put back from outside the running program
// through the control socket it listens on: the camera window follows the
// body going and coming back, and a body switched off meanwhile is said.
TEST(CameraDemoTest, TheSimulatedCableIsPulledAndPutBackThroughTheControlSocket)
{
    QTemporaryDir folder;
    const QString socket = folder.filePath(QStringLiteral("control"));
    qputenv("QUORVEX_SIMULATED_CONTROL", socket.toUtf8());
    auto& camera = simulatedCanon();
    MainWindow window(&camera);
    window.show();
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr) << camera.connectionState().message().toStdString();

    QLocalSocket control;
    control.connectToServer(socket);
    ASSERT_TRUE(control.waitForConnected(5000)) << control.errorString().toStdString();
    const auto ask = [&](const char* command) {
        control.write(QByteArray(command) + '\n');
        control.flush();
        if (!testsupport::waitUntil([&] { return control.canReadLine(); }))
            return QString();
        return QString::fromUtf8(control.readLine()).trimmed();
    };
    EXPECT_EQ(ask("unplug canon-eos"), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tab->showsRootView(); }));
    EXPECT_EQ(ask("unplug canon-eos"), QStringLiteral("canon-eos is unplugged already"));
    EXPECT_EQ(ask("switch-off canon-eos"), QStringLiteral("ok"));
    EXPECT_EQ(ask("plug canon-eos"), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab->showsRootView(); }, std::chrono::seconds(30)));
    EXPECT_EQ(ask("unplug nikon"), QStringLiteral("no simulated device called \"nikon\""));
    EXPECT_TRUE(ask("pull everything").startsWith(QStringLiteral("commands: ")));
    camera.disconnect();
    testsupport::waitUntil([&] { return camera.connectionState().kind() != PTPConnectionState::Kind::connected; });
    qunsetenv("QUORVEX_SIMULATED_CONTROL");
}

// The demo at a camera's size: the body's shots are made of the photos it is
// given (a folder's, in turn), at their size, and each shot's file is its own
// even where the photos repeat.
TEST(CameraDemoTest, TheSimulatedBodyShootsThePhotosItIsGiven)
{
    QTemporaryDir folder;
    QList<QImage> given;
    for (const QColor colour : {QColor(200, 40, 30), QColor(30, 90, 200)}) {
        QImage photo(6000, 4000, QImage::Format_RGB32);
        photo.fill(colour);
        QPainter(&photo).fillRect(QRect(1500, 1000, 3000, 2000), Qt::white);
        const QString file = folder.filePath(QStringLiteral("IMG_%1.JPG").arg(given.size()));
        ASSERT_TRUE(photo.save(file, "JPEG", 90));
        given << QImage(file);
    }
    qputenv("QUORVEX_SIMULATED_PHOTOS", folder.path().toUtf8());
    qputenv("QUORVEX_SIMULATED_CABLE_RATE", "400MB/s");
    auto& camera = simulatedCanon();
    qunsetenv("QUORVEX_SIMULATED_PHOTOS");
    qunsetenv("QUORVEX_SIMULATED_CABLE_RATE");
    MainWindow window(&camera);
    window.show();
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr) << camera.connectionState().message().toStdString();
    auto* shutter = uitest::named<ShutterButton>(tab->findChild<TetheredCaptureView*>(), "shutterButton");
    for (int shot = 1; shot <= 3; ++shot) {
        // As an operator presses it: once the camera is through with the last shot.
        ASSERT_TRUE(testsupport::waitUntil([&] { return shutter->isEnabled() && !camera.isDownloading(); }));
        shutter->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return camera.savedPhotoCount() == shot; }, std::chrono::seconds(30)));
    }
    // Newest first.
    const QStringList files = camera.savedPhotoURLs();
    ASSERT_EQ(files.size(), 3);
    const QImage expected[] = {given[0], given[1], given[0]};
    for (int shot = 0; shot < 3; ++shot) {
        SCOPED_TRACE(shot + 1);
        const QImage taken(files[2 - shot]);
        EXPECT_EQ(taken.size(), QSize(6000, 4000));
        EXPECT_TRUE(taken == expected[shot]);
    }
    QFile first(files[2]);
    QFile third(files[0]);
    ASSERT_TRUE(first.open(QIODevice::ReadOnly) && third.open(QIODevice::ReadOnly));
    EXPECT_NE(first.readAll(), third.readAll());
    camera.disconnect();
    testsupport::waitUntil([&] { return camera.connectionState().kind() != PTPConnectionState::Kind::connected; });
}

} // namespace
