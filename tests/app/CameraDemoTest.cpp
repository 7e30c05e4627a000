// The camera window of the program over the Canon manager and the simulated
// EOS body, as `scripts/run --demo` shows it.
#include "CameraWindowOpening.h"
#include "app/MainWindow.h"
#include "app/QuorvexApp.h"
#include "camera/CanonCameraManager.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Paths.h"
#include "settings/SettingsSearch.h"
#include "simulated/SimulatedDevices.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "support/ThemeScreenshots.h"
#include "ui/camera/AdvancedDebugControls.h"
#include "ui/camera/CameraRollView.h"
#include "ui/camera/PTPCameraStatusBanner.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/camera/SessionDebugPanel.h"
#include "ui/camera/TetheredCaptureView.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/settings/SettingsFormSection.h"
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
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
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
    ASSERT_TRUE(testsupport::waitUntil([&] { return !camera.settingLabels().shutterSpeedOptions.isEmpty(); }));
    EXPECT_FALSE(camera.settingLabels().shutterSpeed.startsWith(QStringLiteral("Tv 0x")))
        << camera.settingLabels().shutterSpeed.toStdString();
    const QString faster = camera.settingLabels().shutterSpeedOptions.constLast();
    camera.setShutterSpeed(faster);
    ASSERT_TRUE(testsupport::waitUntil([&] { return camera.settingLabels().shutterSpeed == faster; }));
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

/// The simulated devices' control socket, as the demo's operator reaches it from outside.
struct ControlSocket {
    // A plain name: the program puts its socket in its private runtime folder.
    QString name = QStringLiteral("demo-control-%1").arg(QCoreApplication::applicationPid());
    QString path = Paths::runtimeDirectory() + u'/' + name;
    QLocalSocket socket;

    ControlSocket() { qputenv("QUORVEX_SIMULATED_CONTROL", name.toUtf8()); }
    ~ControlSocket() { qunsetenv("QUORVEX_SIMULATED_CONTROL"); }
    /// Connects once the program listens; false when it does not within 5 s.
    bool open()
    {
        socket.connectToServer(path);
        return socket.waitForConnected(5000);
    }
    /// Sends one command and gives the program's answer.
    QString ask(const char* command)
    {
        socket.write(QByteArray(command) + '\n');
        socket.flush();
        if (!testsupport::waitUntil([&] { return socket.canReadLine(); }))
            return QString();
        return QString::fromUtf8(socket.readLine()).trimmed();
    }
};

// The demo's cable, pulled and put back from outside the running program
// through the control socket it listens on, in its private runtime folder: the
// camera window follows the body going and coming back, and a body switched
// off meanwhile is said.
TEST(CameraDemoTest, TheSimulatedCableIsPulledAndPutBackThroughTheControlSocket)
{
    ControlSocket control;
    auto& camera = simulatedCanon();
    MainWindow window(&camera);
    window.show();
    PTPCameraTab* tab = openCameraWindow(window);
    ASSERT_NE(tab, nullptr) << camera.connectionState().message().toStdString();

    ASSERT_TRUE(control.open()) << control.socket.errorString().toStdString();
    struct stat info { };
    ASSERT_EQ(::lstat(QFile::encodeName(control.path).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u) << "others may pull the cables";
    const auto ask = [&](const char* command) { return control.ask(command); };
    EXPECT_EQ(ask("unplug canon-eos"), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !tab->showsRootView(); }));
    EXPECT_EQ(ask("unplug canon-eos"), QStringLiteral("canon-eos is unplugged already"));
    EXPECT_EQ(ask("switch-off canon-eos"), QStringLiteral("ok"));
    EXPECT_EQ(ask("plug canon-eos"), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return tab->showsRootView(); }, std::chrono::seconds(30)));
    // Switched off and on while plugged in, the body leaves the bus and comes back, as a real one does.
    int left = 0;
    QObject::connect(&camera, &PTPCameraManaging::connectionChanged, tab, [&] {
        if (camera.connectionState().kind() != PTPConnectionState::Kind::connected)
            ++left;
    });
    EXPECT_EQ(ask("switch-off canon-eos"), QStringLiteral("ok"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return left > 0 && tab->showsRootView(); }, std::chrono::seconds(30)));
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

// Choosing "PTP Camera (USB)" in Settings looks for the camera at once, as a start with
// that source does: the body on the cable is found and Home's banner shows it. Choosing
// the built-in camera stops looking: a body unplugged then is let go, not looked for.
TEST(CameraDemoTest, TheCameraSourceChosenInSettingsStartsAndStopsTheSearchAtOnce)
{
    DefaultsStore::shared().setValue(QStringLiteral("prefCameraSource"), QStringLiteral("builtin"));
    ControlSocket control;
    auto& camera = simulatedCanon();
    QuorvexApp app;
    app.setCameraManager(&camera);
    app.showMainWindow();
    MainWindow* window = app.mainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(camera.connectionState(), PTPConnectionState::disconnected()) << "the built-in camera: none looked for";

    window->contentView()->setTab(ContentView::Tab::settings);
    auto* settings = qobject_cast<AppSettingsView*>(
        uitest::named<QTabWidget>(window->contentView(), "tabWidget")->currentWidget());
    ASSERT_NE(settings, nullptr);
    auto* source = uitest::named<QToolButton>(settings->section(SettingsSectionId::cameraSource), "sourceMenu");
    const auto choose = [&](const QString& name) {
        for (QAction* entry : source->menu()->actions()) {
            if (entry->text() == name) {
                entry->trigger();
                return true;
            }
        }
        return false;
    };
    ASSERT_TRUE(choose(QStringLiteral("PTP Camera (USB)")));
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return camera.connectionState() == PTPConnectionState::connected(); }, std::chrono::seconds(30)))
        << camera.connectionState().message().toStdString();
    window->contentView()->setTab(ContentView::Tab::capture);
    auto* banner = window->findChild<PTPCameraStatusBanner*>();
    ASSERT_NE(banner, nullptr);
    EXPECT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->headlineText(), camera.cameraName());

    window->contentView()->setTab(ContentView::Tab::settings);
    ASSERT_TRUE(choose(QStringLiteral("Built-in Camera")));
    ASSERT_TRUE(control.open()) << control.socket.errorString().toStdString();
    EXPECT_EQ(control.ask("unplug canon-eos"), QStringLiteral("ok"));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return camera.connectionState().kind() != PTPConnectionState::Kind::connected; }));
    EXPECT_EQ(camera.connectionState(), PTPConnectionState::disconnected()) << "not looked for any more";
    DefaultsStore::shared().removeValue(QStringLiteral("prefCameraSource"));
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
