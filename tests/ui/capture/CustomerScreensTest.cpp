// What the operator sees of a photo's customer on Home, with the simulated
// Canon body and the real camera manager behind the capture view: the status
// line while photos wait on the camera or End Session waits for them, the
// "Photos Not Stored" alert and the clean-up sheet that groups photos by their
// session, each read in the three themes (every text at 4.5:1 or more).
#include "camera/ScratchFolder.h"
#include "ptp/CanonEOSOpcode.h"
#include "support/FindWidgets.h"
#include "support/ScreenReading.h"
#include "support/SmallDisk.h"
#include "support/ThemeScreenshots.h"
#include "support/WorkflowRig.h"
#include "ui/camera/ConnectionStatusView.h"
#include "ui/capture/CaptureView.h"
#include "ui/capture/OrphanPhotosSheet.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QTextDocument>

namespace {

using namespace workflowtest;

class CustomerScreens : public CanonWorkflowRig {
protected:
    std::unique_ptr<CaptureView> view;

    void TearDown() override
    {
        view.reset();
        CanonWorkflowRig::TearDown();
    }

    CaptureView& show(std::chrono::milliseconds cameraWait = 15s)
    {
        auto d = dependencies();
        d.cameraWait = cameraWait;
        d.keptFolder = temp.filePath("Kept");
        makeWithCamera(std::move(d));
        CaptureView::Options options;
        options.camera = camera.get();
        options.tether = &camera->tether();
        options.liveView = [manager = camera.get()] { return manager->liveViewLink(); };
        options.defaults = &defaults;
        view = std::make_unique<CaptureView>(*workflow, options);
        view->resize(900, 640);
        view->show();
        return *view;
    }

    /// Home's camera status line as the operator reads it.
    QString statusLine() const
    {
        auto* label = uitest::named<QLabel>(view, "cameraStatusLabel");
        QTextDocument document;
        document.setHtml(label->text());
        return label->isVisible() ? document.toPlainText() : QString();
    }

    /// "Take Photo" on Home.
    void pressTakePhoto() { uitest::button(view, QStringLiteral("Take Photo"))->click(); }

    /// Five presses of "Take Photo" for CUST-A over a slow link, each once the button takes
    /// it again, then the cable pulled in the middle of a transfer: the photos stored by then.
    int burstOfFiveCutMidTransfer()
    {
        show();
        startSession("CUST-A");
        body->setDataInBytesPerSecond(40'000);
        QAbstractButton* takePhoto = uitest::button(view, QStringLiteral("Take Photo"));
        for (int press = 0; press < 5; ++press) {
            EXPECT_TRUE(testsupport::waitUntil([&] { return takePhoto->isEnabled(); }, 10s));
            takePhoto->click();
        }
        EXPECT_TRUE(testsupport::waitUntil([&] { return body->shotsTaken() == 5; }, 10s));
        body->vanishDuring(CanonEOSOpcode::getObject, 20'000);
        EXPECT_TRUE(testsupport::waitUntil([&] { return !monitor->isPluggedIn(cablePath()); }, 30s));
        EXPECT_TRUE(testsupport::waitUntil([&] { return !takePhoto->isEnabled(); }, 10s)) << "no camera: no press";
        EXPECT_TRUE(testsupport::waitUntil([&] { return !workflow->isBusy(); }, 10s));
        body->setDataInBytesPerSecond(0);
        return int(workflow->capturedPhotos().size());
    }

    static QString cablePath() { return QString::fromLatin1(SimulatedCanonBody::kPath); }

    /// Room for a photo only beyond the spare the camera manager keeps free, once filled.
    static constexpr qint64 kSmallDisk = 24 << 20;
    /// The scratch folder's disk filled, Home shown, a session of CUST-A and "Take Photo":
    /// the photo has no room on the computer. Home says nothing of a full disk before.
    void shootOntoAFullDisk(testsupport::SmallDisk& disk)
    {
        ASSERT_TRUE(disk.isMounted());
        disk.fill();
        show();
        startSession("CUST-A");
        EXPECT_FALSE(statusLine().contains("disk is full")) << statusLine().toStdString();
        pressTakePhoto();
    }

    /// "End Session" and its confirmation on Home, then the hand-off.
    void endSessionByHand()
    {
        uitest::button(view, QStringLiteral("Done Session"))->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->alert() != nullptr; }));
        uitest::button(view->alert(), QStringLiteral("End Session"))->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 30s));
    }

    /// Every text of `window` that reads at less than 4.5:1 in each theme (its picture
    /// "<name>-<theme>" for `uitest::screenshot`); `check` runs in each theme.
    QStringList unreadable(
        QWidget* window, const QString& name, const std::function<void(const QString& theme)>& check = {})
    {
        QStringList faults;
        uitest::inThemes(name, {AppTheme::pictavo, AppTheme::light, AppTheme::dark}, [&](const QString& shot) {
            QApplication::processEvents();
            const QString theme = toRaw(ThemeManager::shared().current());
            const QImage picture = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
            EXPECT_TRUE(uitest::screenshot(picture, shot));
            for (const uitest::TextReading& reading : uitest::readTexts(window, picture)) {
                if (reading.contrast < 4.5)
                    faults
                        << QStringLiteral("%1: \"%2\" %3:1").arg(theme, reading.text).arg(reading.contrast, 0, 'f', 2);
            }
            if (check)
                check(theme);
        });
        return faults;
    }
};

} // namespace

// The scratch folder's disk is full: the photo stays on the camera, and Home says so
// where it is, in the status line and beside "Take Photo", which takes no further shot
// meanwhile (it would exist only in the camera), in the text every theme can read.
TEST_F(CustomerScreens, APhotoKeptOnTheCameraForAFullDiskIsSaidOnHomeAndComesInOnceThereIsRoom)
{
    RUN_IN_MOUNT_NAMESPACE();
    testsupport::SmallDisk disk(scratch(), kSmallDisk);
    shootOntoAFullDisk(disk);
    const QString full = QStringLiteral("The computer's disk is full: the photo is kept on the camera");
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusLine().contains(full); }, 20s)) << statusLine().toStdString();
    EXPECT_TRUE(ScratchFolder(scratch()).list().isEmpty());
    QAbstractButton* takePhoto = uitest::button(view, QStringLiteral("Take Photo"));
    EXPECT_FALSE(takePhoto->isEnabled());
    auto* reason = uitest::named<QLabel>(view, "takePhotoReason");
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), full);
    EXPECT_EQ(takePhoto->accessibleDescription(), full);
    const int shots = body->shotsTaken();
    takePhoto->click();
    EXPECT_EQ(body->shotsTaken(), shots) << "refused: a further shot would exist only in the camera";
    EXPECT_TRUE(workflow->capturedPhotos().empty());

    auto* screen = uitest::named<QLabel>(view, "cameraStatusLabel")->window();
    screen->resize(1366, 768);
    EXPECT_TRUE(unreadable(screen, "home-photos-on-the-camera").isEmpty())
        << unreadable(screen, "home-photos-on-the-camera").join('\n').toStdString();

    // Room again: the photo comes in by itself, and Home says nothing more of it.
    disk.free();
    ASSERT_TRUE(storedPhotos(1, 20s));
    ASSERT_TRUE(testsupport::waitUntil([&] { return !statusLine().contains(full); }, 10s))
        << statusLine().toStdString();
    ASSERT_TRUE(testsupport::waitUntil([&] { return takePhoto->isEnabled(); }, 10s));
    EXPECT_FALSE(reason->isVisible());
    EXPECT_EQ(workflow->capturedPhotos().front().code, QStringLiteral("CUST-A"));
}

// The photo waited on the camera for room and the camera was switched off and on (a
// power-cycle of a camera that looked stuck): the photo is gone with the camera's memory,
// and Home says what happened, not that a cable was pulled.
TEST_F(CustomerScreens, APhotoLostToAPowerCycleWhileItWaitedForRoomIsSaidForWhatHappened)
{
    RUN_IN_MOUNT_NAMESPACE();
    testsupport::SmallDisk disk(scratch(), kSmallDisk);
    shootOntoAFullDisk(disk);
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusLine().contains("disk is full"); }, 20s))
        << statusLine().toStdString();

    monitor->unplug(cablePath());
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusLine().startsWith("The camera was disconnected"); }))
        << statusLine().toStdString();
    body->switchOffAndOn();
    ASSERT_TRUE(monitor->plugBack(cablePath()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<QMessageBox*>(view->alert()) != nullptr; }, 30s));
    auto* alert = qobject_cast<QMessageBox*>(view->alert());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Photos Not Downloaded"));
    const QString message = alert->informativeText();
    EXPECT_TRUE(message.startsWith(QStringLiteral("1 photo of CUST-A, taken at "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" was not downloaded: the computer's disk was full, so it waited on "
                                                "the camera, and the camera no longer had it when it came back")))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("disconnected"))) << message.toStdString();
    EXPECT_TRUE(unreadable(alert, "home-photo-lost-waiting-for-room").isEmpty());
    uitest::button(alert, QStringLiteral("OK"))->click();
    // Nothing waits on the camera any more: the line says no more of a full disk.
    ASSERT_TRUE(testsupport::waitUntil([&] { return !statusLine().contains("disk is full"); }, 10s))
        << statusLine().toStdString();
    EXPECT_TRUE(workflow->capturedPhotos().empty());
}

// A pulled cable is said on Home at once, "Take Photo" is disabled with the reason, and
// both follow the camera back.
TEST_F(CustomerScreens, APulledCableIsSaidOnHomeAndTakePhotoWaitsForTheCamera)
{
    show();
    startSession("CUST-A");
    QAbstractButton* takePhoto = uitest::button(view, QStringLiteral("Take Photo"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return takePhoto->isEnabled(); }));
    auto* reason = uitest::named<QLabel>(view, "takePhotoReason");
    EXPECT_FALSE(reason->isVisible());

    monitor->unplug(cablePath());
    const QString gone = QStringLiteral("The camera was disconnected");
    ASSERT_TRUE(testsupport::waitUntil([&] { return statusLine().startsWith(gone); })) << statusLine().toStdString();
    EXPECT_FALSE(takePhoto->isEnabled());
    EXPECT_TRUE(reason->isVisible());
    EXPECT_EQ(reason->text(), gone);
    EXPECT_EQ(takePhoto->accessibleDescription(), gone);
    auto* screen = uitest::named<QLabel>(view, "cameraStatusLabel")->window();
    screen->resize(1366, 768);
    const QStringList faults = unreadable(screen, "home-camera-disconnected");
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();

    ASSERT_TRUE(monitor->plugBack(cablePath()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return takePhoto->isEnabled(); }, 30s)) << statusLine().toStdString();
    EXPECT_FALSE(reason->isVisible());
    EXPECT_FALSE(statusLine().contains(gone)) << statusLine().toStdString();
    takePhoto->click();
    ASSERT_TRUE(storedPhotos(1, 20s));
}

// End Session while the camera still holds the session's shot: Home's status
// line says what the end waits for, readable in every theme, and says no more
// of it once the photo came and the session ended.
TEST_F(CustomerScreens, EndSessionWaitingForTheCameraSaysSoOnHomeInEveryTheme)
{
    show();
    startSession("CUST-A");
    body->holdShots(true);
    const int shots = body->shotsTaken();
    pressTakePhoto();
    ASSERT_TRUE(testsupport::waitUntil([&] { return body->shotsTaken() == shots + 1; }, 10s));
    workflow->endSession();
    ASSERT_TRUE(workflow->session().isWaitingForCamera());
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return statusLine().contains("waiting for 1 photo from the camera"); }, 5s))
        << statusLine().toStdString();

    QWidget* home = view.get();
    const QStringList faults = unreadable(home, "home-waiting-for-the-camera", [&](const QString& theme) {
        EXPECT_TRUE(statusLine().contains("waiting for 1 photo from the camera")) << theme.toStdString();
    });
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();

    body->holdShots(false);
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->flowState() == CaptureFlowState::basecode; }, 20s));
    EXPECT_EQ(jpegs(forUpload()).size(), 1);
}

// The Sessions folder cannot take a photo: the "Photos Not Stored" alert says
// how many wait and where, and reads in every theme.
TEST_F(CustomerScreens, ThePhotosNotStoredAlertReadsInEveryTheme)
{
    set("prefCameraSource", "builtin");
    show();
    startSession("CUST-A");
    blockSessions();
    workflow->pipeline().handleCapturedImage(testPhoto(3));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<QMessageBox*>(view->alert()) != nullptr; }, 20s));
    auto* alert = qobject_cast<QMessageBox*>(view->alert());
    EXPECT_EQ(alert->windowTitle(), "Photos Not Stored");
    const QString message = alert->informativeText();
    EXPECT_TRUE(message.startsWith("1 photo could not be stored")) << message.toStdString();
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(temp.filePath("Kept")))) << message.toStdString();

    const QStringList faults = unreadable(alert, "home-photos-not-stored");
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    const QList<uitest::AccessibleControl> controls = uitest::accessibleControls(alert);
    EXPECT_FALSE(controls.isEmpty());
    for (const uitest::AccessibleControl& control : controls)
        EXPECT_FALSE(control.name.isEmpty()) << control.widget.toStdString();
}

// Photos of an earlier customer's session wait in the Sessions folder: the
// next start offers them grouped by the session they were taken in, and the
// sheet reads in every theme.
TEST_F(CustomerScreens, TheCleanUpSheetGroupsPhotosByTheirSessionInEveryTheme)
{
    CaptureTag tag;
    tag.session = QUuid::createUuid();
    tag.code = "CUST-A";
    tag.account = plainAccount().name;
    tag.location = plainAccount().locationCode;
    tag.sessionStart = QDateTime(QDate::currentDate(), QTime(14, 2));
    const CaptureSessionStore store(sessions(), kKeypw);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(
            store.save(testPhoto(i), tag.code, tag.account, tag.location, QString(), std::nullopt, tag.forNewShot()));
    }
    set("prefCameraSource", "builtin");
    show();
    startSession("CUST-B");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return qobject_cast<OrphanPhotosSheet*>(view->sheet()) != nullptr; }, 10s));
    auto* sheet = qobject_cast<OrphanPhotosSheet*>(view->sheet());
    auto* lines = uitest::named<QListView>(sheet, "sessionLines");
    ASSERT_EQ(lines->model()->rowCount(), 1);
    const QModelIndex line = lines->model()->index(0, 0);
    EXPECT_EQ(line.data().toString(), "3 photos of CUST-A, taken at 14:02");
    EXPECT_TRUE(lines->visualRect(line).intersects(lines->viewport()->rect()));
    EXPECT_TRUE(workflow->capturedPhotos().empty());

    const QStringList faults = unreadable(sheet, "home-clean-up-grouped");
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    for (const uitest::AccessibleControl& control : uitest::accessibleControls(sheet))
        EXPECT_FALSE(control.name.isEmpty()) << control.widget.toStdString();
}

// The sheet's lines, one per session the photos were taken in, in the order of the photos (newest
// first): two sessions of one customer are two lines, each at its own start; photos saved without
// a session are grouped by their code, and a photo of no code says so.
TEST_F(CustomerScreens, TheCleanUpSheetsLinesTellSessionsApartAndGroupTheRestByCode)
{
    const CaptureSessionStore store(sessions(), kKeypw);
    const auto sessionOf = [&](const char* code, QTime start) {
        CaptureTag tag;
        tag.session = QUuid::createUuid();
        tag.code = QString::fromLatin1(code);
        tag.account = plainAccount().name;
        tag.location = plainAccount().locationCode;
        tag.sessionStart = QDateTime(QDate::currentDate(), start);
        return tag;
    };
    const CaptureTag morning = sessionOf("CUST-A", QTime(9, 15));
    const CaptureTag afternoon = sessionOf("CUST-A", QTime(14, 2));
    int number = 0;
    const auto save = [&](const QString& code, const std::optional<CaptureTag>& tag) {
        ASSERT_TRUE(store.save(testPhoto(number++), code, plainAccount().name, plainAccount().locationCode, QString(),
            std::nullopt, tag ? std::optional(tag->forNewShot()) : std::nullopt));
    };
    save("CUST-A", afternoon);
    save("CUST-A", afternoon);
    save("CUST-A", morning);
    save("OLD", std::nullopt);
    save("OLD", std::nullopt);
    save("", std::nullopt);
    set("prefCameraSource", "builtin");
    show();
    startSession("CUST-B");
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return qobject_cast<OrphanPhotosSheet*>(view->sheet()) != nullptr; }, 10s));
    auto* lines = uitest::named<QListView>(view->sheet(), "sessionLines");
    ASSERT_EQ(lines->model()->rowCount(), 4);
    const auto line = [&](int row) { return lines->model()->index(row, 0).data().toString(); };
    // Those saved without a session were taken when they were saved: now.
    EXPECT_TRUE(line(0).startsWith("1 photo of no code, taken at ")) << line(0).toStdString();
    EXPECT_TRUE(line(1).startsWith("2 photos of OLD, taken at ")) << line(1).toStdString();
    EXPECT_EQ(line(2), "1 photo of CUST-A, taken at 09:15");
    EXPECT_EQ(line(3), "2 photos of CUST-A, taken at 14:02");
}

// Ten quick presses of "Take Photo" on Home while the body answers its first
// releases Busy: while a press is under way the button waits (disabled, and
// the status line says so), a press on the waiting button is no press, and
// every press the button took is a photo in the session. A body that stays
// Not Ready is given about two seconds, then Home says the capture failed and
// the button is back.
TEST_F(CustomerScreens, QuickPressesOfTakePhotoAreNeverDroppedWithoutASign)
{
    show();
    startSession("CUST-A");
    QAbstractButton* takePhoto = uitest::button(view, QStringLiteral("Take Photo"));
    ASSERT_TRUE(takePhoto->isEnabled());
    body->answerError(CanonEOSOpcode::remoteReleaseOn, 0x2019, 3);

    int taken = 0;
    bool saidSo = false;
    for (int press = 0; press < 10; ++press) {
        if (takePhoto->isEnabled()) {
            ++taken;
            takePhoto->click();
        }
        testsupport::waitUntil(
            [&] {
                saidSo = saidSo || (!takePhoto->isEnabled() && statusLine().contains("Taking photo"));
                return false;
            },
            110ms);
    }
    EXPECT_TRUE(saidSo) << "the button waited while a press was under way";
    EXPECT_LT(taken, 10);
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return takePhoto->isEnabled() && int(workflow->capturedPhotos().size()) == taken; }, 30s))
        << taken << " presses taken, " << workflow->capturedPhotos().size() << " photos";
    EXPECT_EQ(body->shotsTaken(), taken);
    EXPECT_FALSE(statusLine().contains("Capture failed")) << statusLine().toStdString();

    body->answerError(CanonEOSOpcode::remoteReleaseOn, 0xA102, -1);
    const auto pressed = std::chrono::steady_clock::now();
    takePhoto->click();
    EXPECT_FALSE(takePhoto->isEnabled());
    ASSERT_TRUE(testsupport::waitUntil([&] { return takePhoto->isEnabled(); }, 10s));
    EXPECT_GE(std::chrono::steady_clock::now() - pressed, CanonCameraManager::kReleaseRetryWindow);
    EXPECT_TRUE(statusLine().contains("Capture failed: Camera not ready")) << statusLine().toStdString();
    EXPECT_EQ(body->shotsTaken(), taken);
    EXPECT_EQ(int(workflow->capturedPhotos().size()), taken);
}
// A cable pulled while a burst of five comes in, then plugged back, on Home:
// the body kept the pictures waiting in its memory, so every photo comes in
// under CUST-A, nothing is said lost, and End Session sends all five.
TEST_F(CustomerScreens, APulledCableDuringABurstLosesNoPhoto)
{
    const int before = burstOfFiveCutMidTransfer();
    EXPECT_LT(before, 5) << "the cable went before the burst was in";
    ASSERT_TRUE(monitor->plugBack(cablePath()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->capturedPhotos().size() == 5; }, 60s))
        << workflow->capturedPhotos().size() << " photos";
    QSet<QString> files;
    for (const CapturedPhoto& photo : workflow->capturedPhotos()) {
        EXPECT_EQ(photo.code, QStringLiteral("CUST-A"));
        files.insert(photo.fileURL);
    }
    EXPECT_EQ(files.size(), 5);
    EXPECT_EQ(workflow->navigation().currentAlert(), CaptureAlert::none);
    endSessionByHand();
    EXPECT_EQ(jpegs(forUpload()).size(), 5);
    for (const QString& name : jpegs(forUpload()))
        EXPECT_EQ(sidecarOf(forUpload() + "/" + name).value("code").toString(), QStringLiteral("CUST-A"));
}

// The same burst, but the body is switched off while the cable is out and loses
// the pictures still in its memory: Home says which ("N photos of CUST-A, taken
// at 14:02, were not downloaded: the camera was disconnected"), so does the
// camera window until the operator's OK, and End Session sends the photos that
// did come in, and only those.
TEST_F(CustomerScreens, PhotosTheCameraLostWithThePulledCableAreSaidOnHomeAndInTheCameraWindow)
{
    const int stored = burstOfFiveCutMidTransfer();
    ASSERT_LT(stored, 5);
    body->switchOffAndOn();
    ConnectionStatusView cameraWindow(*camera);
    ASSERT_TRUE(monitor->plugBack(cablePath()));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<QMessageBox*>(view->alert()) != nullptr; }, 30s));
    auto* alert = qobject_cast<QMessageBox*>(view->alert());
    EXPECT_EQ(alert->windowTitle(), QStringLiteral("Photos Not Downloaded"));
    ASSERT_EQ(int(workflow->capturedPhotos().size()), stored);
    const QString lost = QString::number(5 - stored) + QStringLiteral(" photo") + (5 - stored == 1 ? "" : "s");
    const QString message = alert->informativeText();
    EXPECT_TRUE(message.startsWith(lost + QStringLiteral(" of CUST-A, taken at "))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(QStringLiteral(" not downloaded: the camera was disconnected")))
        << message.toStdString();
    EXPECT_EQ(cameraWindow.lostText(), message);
    const QStringList faults = unreadable(alert, "home-photos-not-downloaded");
    EXPECT_TRUE(faults.isEmpty()) << faults.join('\n').toStdString();
    cameraWindow.resize(420, 160);
    cameraWindow.show();
    const QStringList windowFaults = unreadable(&cameraWindow, "camera-window-photos-not-downloaded");
    EXPECT_TRUE(windowFaults.isEmpty()) << windowFaults.join('\n').toStdString();
    for (const uitest::AccessibleControl& control : uitest::accessibleControls(&cameraWindow))
        EXPECT_FALSE(control.name.isEmpty()) << control.widget.toStdString();

    uitest::button(alert, QStringLiteral("OK"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->alert() == nullptr; }));
    EXPECT_TRUE(cameraWindow.lostText().isEmpty()) << "read on Home: said no more";
    EXPECT_EQ(int(workflow->capturedPhotos().size()), stored);
    endSessionByHand();
    EXPECT_EQ(int(jpegs(forUpload()).size()), stored);
}
