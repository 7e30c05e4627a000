// The camera window of the program over the Canon manager and the simulated
// EOS body, as `scripts/run --demo` shows it.
#include "CameraWindowOpening.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "foundation/AppEvents.h"
#include "foundation/Paths.h"
#include "simulated/SimulatedDevices.h"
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
#include <QFileInfo>
#include <QLabel>
#include <QLocalSocket>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QToolButton>

#include <sys/stat.h>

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
// through the control socket it listens on, in its private runtime folder: the
// camera window follows the body going and coming back, and a body switched
// off meanwhile is said.
TEST(CameraDemoTest, TheSimulatedCableIsPulledAndPutBackThroughTheControlSocket)
{
    qputenv("QUORVEX_SIMULATED_CONTROL", "demo-control");
    const QString socket = Paths::runtimeDirectory() + QStringLiteral("/demo-control");
    auto& camera = simulatedCanon();
    MainWindow window(&camera);
    window.show();
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr) << camera.connectionState().message().toStdString();

    QLocalSocket control;
    control.connectToServer(socket);
    ASSERT_TRUE(control.waitForConnected(5000)) << control.errorString().toStdString();
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "others may pull the cables";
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

    // A path, in the shared temp folder or anywhere else, is refused.
    QTemporaryDir shared;
    qputenv("QUORVEX_SIMULATED_CONTROL", shared.filePath(QStringLiteral("control")).toUtf8());
    EXPECT_FALSE(SimulatedDevices::listenForControlFromEnvironment());
    EXPECT_FALSE(QFileInfo::exists(shared.filePath(QStringLiteral("control"))));
    qunsetenv("QUORVEX_SIMULATED_CONTROL");
}

} // namespace
