// The Home tab as the program shows it: the capture view over a real
// workflow, the service stand-in for the login and the upload folders of a
// temporary documents folder.
#include "ui/capture/CaptureView.h"
#include "camera/CanonCameraManager.h"
#include "compositing/JobStore.h"
#include "platform/DeviceBrowser.h"
#include "presentation/PhotoGridModel.h"
#include "service/ImageResourceCache.h"
#include "simulated/SimulatedDevices.h"
#include "simulated/SimulatedVideoCamera.h"
#include "support/FindWidgets.h"
#include "support/ScreenAudit.h"
#include "support/ScreenReading.h"
#include "support/TestImages.h"
#include "support/ThemeScreenshots.h"
#include "support/WorkflowRig.h"
#include "ui/camera/CanonLivePreviewView.h"
#include "ui/camera/LivePreviewArea.h"
#include "ui/capture/BasecodeScreen.h"
#include "ui/capture/CaptureAlerts.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/capture/CaptureTemplatePickerSheet.h"
#include "ui/capture/HandOffLayer.h"
#include "ui/capture/InboxOrphanSheet.h"
#include "ui/capture/OrphanPhotosSheet.h"
#include "ui/common/ThemedButton.h"
#include "ui/compositing/TemplateCompositingView.h"
#include "ui/login/LegalAgreementScreen.h"
#include "ui/login/LoginProgressLayer.h"
#include "ui/login/LoginScreen.h"
#include "ui/photogrid/PhotoGrid.h"
#include "ui/videocamera/BuiltInCameraSheet.h"
#include "ui/videocamera/BuiltInCameraView.h"
#include "ui/videocamera/ContinuousPhotoPickerView.h"
#include "ui/videocamera/QRScannerSheet.h"
#include "ui/videocamera/VideoPreview.h"
#include "videocamera/VideoCameraSource.h"

#include <QAccessible>
#include <QApplication>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>

namespace {

using namespace workflowtest;

VideoPreview* builtInPreview(BuiltInCameraSheet* sheet)
{
    return uitest::named<VideoPreview>(sheet, "preview");
}

/// Whether the built-in camera's preview paints `overlay` over its picture: the
/// preview as shown against the preview with its overlay switched off and
/// `overlay` painted over that where the preview puts it, down the overlay's left
/// edge at the rows where the moving test picture stays the same.
bool paintsOverlay(BuiltInCameraSheet* sheet, const QImage& overlay)
{
    VideoPreview* preview = builtInPreview(sheet);
    QToolButton* overlaySwitch = uitest::named<QToolButton>(sheet, "overlaySwitch");
    const QImage shown = preview->grab().toImage();
    overlaySwitch->click();
    QImage expected = preview->grab().toImage();
    overlaySwitch->click();
    const QRectF at = preview->overlayRect();
    QPainter painter(&expected);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(at, overlay);
    painter.end();
    for (double row = 0.3; row < 0.8; row += 0.05) {
        const QPoint probe(int(at.left()) + 4, int(at.top() + at.height() * row));
        if (!testimages::near(shown.pixelColor(probe), expected.pixelColor(probe), 3))
            return false;
    }
    return true;
}

/// Whether `area`, while it waits for its first frame, paints `overlay` (none
/// for none) over its placeholder: a twin beside it given that overlay paints
/// the same pixels.
bool paintsOverlay(LivePreviewArea* area, const QImage& overlay)
{
    LivePreviewArea twin(area->parentWidget());
    twin.resize(area->size());
    twin.setLandscape(area->areaRect().width() > area->areaRect().height());
    twin.setPlaceholderText(area->accessibleDescription());
    twin.setOverlay(overlay);
    return twin.grab().toImage() == area->grab().toImage();
}

class CaptureViewTest : public WorkflowRig {
protected:
    void TearDown() override
    {
        view.reset();
        WorkflowRig::TearDown();
    }

    CaptureView& show(CaptureWorkflow::Dependencies d)
    {
        make(std::move(d));
        view = std::make_unique<CaptureView>(*workflow, CaptureView::Options{});
        view->resize(760, 640);
        view->show();
        return *view;
    }
    CaptureView& show() { return show(dependencies()); }

    static void shoot(QWidget& widget, const QString& name)
    {
        uitest::inLightAndDark(name, [&](const QString& shot) {
            QApplication::processEvents();
            EXPECT_TRUE(uitest::screenshot(widget, shot));
        });
    }

    static void type(QLineEdit* field, const QString& text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
    }

    /// The login screen's fields and "Log In", as the operator uses them.
    bool logInByHand(const ServiceStub::Account& account)
    {
        LoginScreen* screen = uitest::named<LoginScreen>(view, "loginScreen");
        if (uitest::named<QStackedWidget>(view, "stack")->currentWidget() != screen)
            return false;
        type(uitest::named<QLineEdit>(screen, "accountField"), account.name);
        type(uitest::named<QLineEdit>(screen, "locationField"), account.locationCode);
        uitest::button(screen, QStringLiteral("Log In"))->click();
        return testsupport::waitUntil([&] { return workflow->flowState() != CaptureFlowState::login; }, 15s);
    }

    QMessageBox* alertBox() const { return qobject_cast<QMessageBox*>(view->alert()); }

    void press(QDialog* dialog, const QString& text)
    {
        ASSERT_NE(dialog, nullptr);
        for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
            if (button->text() == text && button->isVisible()) {
                button->click();
                return;
            }
        FAIL() << "no button " << text.toStdString();
    }

    /// A photo of "OLD1" in the Sessions folder, the login and "NEW1" typed by
    /// hand: the session clean-up sheet that offers it, or null.
    OrphanPhotosSheet* offerPhotoOfAnotherCode(int seed, std::optional<CapturedPhoto>* old = nullptr)
    {
        CaptureSessionStore store(sessions(), kKeypw);
        const auto saved = store.save(
            testPhoto(seed), QStringLiteral("OLD1"), QStringLiteral("studio7"), QStringLiteral("LOC12345"));
        if (old)
            *old = saved;
        CaptureView& home = show();
        if (!saved || !logInByHand(plainAccount()))
            return nullptr;
        type(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), QStringLiteral("NEW1"));
        QTest::keyClick(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), Qt::Key_Return);
        testsupport::waitUntil([&] { return qobject_cast<OrphanPhotosSheet*>(home.sheet()) != nullptr; });
        return qobject_cast<OrphanPhotosSheet*>(home.sheet());
    }

    /// A compositing account that asks for the code at the end, logged in by hand: the
    /// background picker it shows before the first photo, or null.
    CaptureTemplatePickerSheet* pickerBeforeTheFirstPhoto()
    {
        set(QStringLiteral("prefPromptEmailAtEnd"), true);
        stub.setAccount(plainAccount(/*compositing=*/true));
        CaptureView& home = show();
        if (!logInByHand(plainAccount(true)))
            return nullptr;
        testsupport::waitUntil([&] { return qobject_cast<CaptureTemplatePickerSheet*>(home.sheet()) != nullptr; });
        return qobject_cast<CaptureTemplatePickerSheet*>(home.sheet());
    }

    /// The Home tab with cameras present: the simulated webcam, and the Canon manager when given.
    CaptureView& showWithCameras(CanonCameraManager* canon = nullptr)
    {
        make();
        CaptureView::Options options;
        options.cameraAvailable = true;
        options.defaults = &defaults;
        if (canon) {
            options.camera = canon;
            options.tether = &canon->tether();
            options.liveView = [canon] { return canon->liveViewLink(); };
        }
        options.videoCamera = [] { return std::unique_ptr<VideoCamera>(std::make_unique<SimulatedVideoCamera>()); };
        view = std::make_unique<CaptureView>(*workflow, std::move(options));
        view->resize(760, 640);
        view->show();
        return *view;
    }

    /// The Home tab with the simulated webcam as its built-in camera; `camera` names it once it is made.
    CaptureView& showWithWebcam(SimulatedVideoCamera*& camera)
    {
        make();
        CaptureView::Options options;
        options.cameraAvailable = true;
        options.defaults = &defaults;
        options.videoCamera = [&camera] {
            auto owned = std::make_unique<SimulatedVideoCamera>();
            camera = owned.get();
            return std::unique_ptr<VideoCamera>(std::move(owned));
        };
        view = std::make_unique<CaptureView>(*workflow, std::move(options));
        view->resize(760, 640);
        view->show();
        return *view;
    }

    /// Logged in by hand with `account` and a session of "AB12" begun: true once it captures.
    bool capturingAB12(const ServiceStub::Account& account)
    {
        if (!logInByHand(account))
            return false;
        workflow->entries().setBasecode(QStringLiteral("AB12"));
        workflow->entries().submitBasecode();
        return settle() && workflow->flowState() == CaptureFlowState::capturing;
    }

    std::unique_ptr<CaptureView> view;
};

TEST_F(CaptureViewTest, TheRoadFromLoginThroughASessionBackToTheNextCustomer)
{
    CaptureView& home = show();
    EXPECT_EQ(
        uitest::named<QStackedWidget>(home, "stack")->currentWidget(), uitest::named<LoginScreen>(home, "loginScreen"));
    ASSERT_TRUE(logInByHand(plainAccount()));

    // The base-code step shows the workflow's entries and sends the typing there.
    ASSERT_EQ(uitest::named<QStackedWidget>(home, "stack")->currentWidget(),
        uitest::named<BasecodeScreen>(home, "basecodeScreen"));
    BasecodeScreen* entry = uitest::named<BasecodeScreen>(home, "basecodeScreen");
    EXPECT_FALSE(uitest::named<ThemedButton>(entry, "mainButton")->isEnabled());
    type(entry->entryField(), QStringLiteral("AB 12"));
    EXPECT_EQ(workflow->entries().values().basecode, QStringLiteral("AB12"));
    ASSERT_TRUE(uitest::named<ThemedButton>(entry, "mainButton")->isEnabled());
    shoot(home, QStringLiteral("home-basecode"));
    uitest::named<ThemedButton>(entry, "mainButton")->click();

    // No terms page: straight to the capturing step.
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    ASSERT_EQ(uitest::named<QStackedWidget>(home, "stack")->currentWidget(),
        uitest::named<CaptureScreen>(home, "captureScreen"));
    CaptureScreen* step = uitest::named<CaptureScreen>(home, "captureScreen");
    EXPECT_EQ(uitest::named<QLabel>(step, "codesLabel")->text(), QStringLiteral("CODE: "));
    EXPECT_EQ(uitest::named<QLabel>(step, "codesValue")->text(), QStringLiteral("AB12"));

    // Ending before any photo says so, and the session goes on after "Cancel".
    uitest::named<CaptureOverlayButton>(step, "doneButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    EXPECT_EQ(alertBox()->informativeText(),
        QStringLiteral("No photos in this session \u2014 you can keep shooting or end now."));
    press(alertBox(), QStringLiteral("Cancel"));
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::capturing);

    // Photos from the camera land in the session and in the list, newest first.
    workflow->pipeline().handleCapturedImage(testPhoto(1));
    workflow->pipeline().handleCapturedImage(testPhoto(2, QSize(400, 600)));
    EXPECT_TRUE(settle());
    ASSERT_EQ(step->gridModel()->rowCount(), 2);
    EXPECT_EQ(step->gridModel()->item(0).id, workflow->capturedPhotos().front().id.toString(QUuid::WithoutBraces));
    shoot(home, QStringLiteral("home-capturing"));

    // "Done Session" asks first; "Cancel" keeps the session.
    uitest::named<CaptureOverlayButton>(step, "doneButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    EXPECT_EQ(alertBox()->windowTitle(), QStringLiteral("End this capture session?"));
    EXPECT_EQ(alertBox()->text(), QStringLiteral("End this capture session?")); // in the box, too
    EXPECT_EQ(alertBox()->informativeText(), workflow->alertTexts(CaptureAlert::endSessionConfirmation).message);
    EXPECT_EQ(alertBox()->informativeText(), QStringLiteral("2 photos will be saved and the session will close."));
    shoot(*alertBox(), QStringLiteral("home-end-confirmation"));
    {
        // The title reads whole, in the box and in a window frame's title bar (its icon and three
        // buttons beside it), although the message is short.
        QApplication::processEvents();
        auto* heading = uitest::named<QLabel>(alertBox(), "qt_msgbox_label");
        const int titleWidth = heading->fontMetrics().horizontalAdvance(alertBox()->windowTitle());
        EXPECT_GE(heading->contentsRect().width(), titleWidth);
        EXPECT_GE(alertBox()->width(), titleWidth + 150);
    }
    press(alertBox(), QStringLiteral("Cancel"));
    EXPECT_FALSE(workflow->navigation().isAlertRaised(CaptureAlert::endSessionConfirmation));
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::capturing);

    uitest::named<CaptureOverlayButton>(step, "doneButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertBox() != nullptr; }));
    press(alertBox(), QStringLiteral("End Session"));
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::basecode);
    EXPECT_EQ(uitest::named<QStackedWidget>(home, "stack")->currentWidget(),
        uitest::named<BasecodeScreen>(home, "basecodeScreen"));
    EXPECT_TRUE(entry->entryField()->text().isEmpty());
    EXPECT_EQ(jpegs(forUpload()).size(), 2);
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
}

// End Session with a session of camera-sized photos over the frame overlay:
// the click returns at once, the screen says which photo is under way and
// takes no click meanwhile, and at the end every photo is in each queue once,
// with its sidecar, and the next customer is asked for.
TEST_F(CaptureViewTest, EndSessionHandsOffOnTheWorkerWithProgressOnTheScreen)
{
    for (UploadDestination d : registry->destinations()) {
        d.enabled = true;
        ASSERT_TRUE(registry->update(d));
    }
    constexpr int kPhotos = 6;
    const QStringList names = saveCameraPhotos(sessions(), QStringLiteral("BIG1"), kPhotos);
    ASSERT_EQ(names.size(), kPhotos);
    CaptureView& home = show();
    ASSERT_TRUE(logInByHand(plainAccount()));
    type(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), QStringLiteral("BIG1"));
    uitest::named<ThemedButton>(uitest::named<BasecodeScreen>(home, "basecodeScreen"), "mainButton")->click();
    EXPECT_TRUE(settle());
    ASSERT_EQ(workflow->capturedPhotos().size(), std::size_t(kPhotos));
    const std::optional<QImage> frame = ImageResourceCache::load(QStringLiteral("frame")); // the account's
    ASSERT_TRUE(frame);

    auto* layer = uitest::named<HandOffLayer>(home, "handOffLayer");
    QStringList shown;
    QObject::connect(workflow.get(), &CaptureWorkflow::handOffChanged, layer, [&] {
        if (layer->isVisible()
            && (shown.isEmpty() || shown.back() != uitest::named<QLabel>(layer, "handOffText")->text()))
            shown.append(uitest::named<QLabel>(layer, "handOffText")->text());
    });
    CaptureScreen* step = uitest::named<CaptureScreen>(home, "captureScreen");
    uitest::named<CaptureOverlayButton>(step, "doneButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    press(alertBox(), QStringLiteral("End Session"));

    // Back in the event loop with the work still ahead: the photos go one a job, so at most
    // the first can have left yet.
    EXPECT_TRUE(workflow->isBusy());
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::handingOff);
    EXPECT_GE(jpegs(sessions()).size(), kPhotos - 1);
    EXPECT_EQ(uitest::named<QStackedWidget>(home, "stack")->currentWidget(), step);
    ASSERT_TRUE(layer->isVisible());
    EXPECT_EQ(uitest::named<QLabel>(layer, "handOffText")->text(), QStringLiteral("Handing off photo 1 of 6"));
    EXPECT_EQ(uitest::named<QProgressBar>(layer, "handOffProgress")->maximum(), kPhotos);
    EXPECT_FALSE(uitest::named<QProgressBar>(layer, "handOffProgress")->accessibleName().isEmpty());
    EXPECT_FALSE(uitest::named<CaptureOverlayButton>(step, "doneButton")->isEnabled())
        << "the screen below takes no click";
    // Neither a second end nor a sign-out cuts in.
    workflow->requestEndSession();
    workflow->requestSignOut();
    EXPECT_EQ(workflow->navigation().currentAlert(), CaptureAlert::none);
    uitest::inThemes(QStringLiteral("home-handing-off"), {AppTheme::light, AppTheme::dark, AppTheme::pictavo},
        [&](const QString& shot) {
            EXPECT_TRUE(layer->isVisible());
            EXPECT_GE(contrastRatio(uitest::named<QLabel>(layer, "handOffText")->palette().color(QPalette::WindowText),
                          layer->palette().color(QPalette::Window)),
                4.5);
            EXPECT_TRUE(uitest::screenshot(home, shot));
        });

    ASSERT_TRUE(settle());
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::basecode);
    EXPECT_EQ(uitest::named<QStackedWidget>(home, "stack")->currentWidget(),
        uitest::named<BasecodeScreen>(home, "basecodeScreen"));
    EXPECT_FALSE(layer->isVisible());
    EXPECT_TRUE(uitest::named<CaptureOverlayButton>(step, "doneButton")->isEnabled());
    QStringList expected;
    for (int i = 1; i <= kPhotos; ++i)
        expected.append(QStringLiteral("Handing off photo %1 of %2").arg(i).arg(kPhotos));
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    for (const QString& queue : {forUpload(), forSftp()}) {
        SCOPED_TRACE(queue.toStdString());
        EXPECT_EQ(jpegs(queue), names) << "each photo once, under its own name";
        for (const QString& name : names) {
            EXPECT_EQ(sidecarOf(queue + "/" + name).value("code").toString(), QStringLiteral("BIG1"));
            // Over the frame: the overlay's size, not the camera's.
            EXPECT_EQ(QImageReader(queue + "/" + name).size(), frame->size());
        }
    }
}

TEST_F(CaptureViewTest, PhotosOfAnotherCodeAreOfferedAndReassignedThroughTheSheet)
{
    auto* sheet = offerPhotoOfAnotherCode(3);
    ASSERT_NE(sheet, nullptr);
    CaptureView& home = *view;
    EXPECT_EQ(uitest::named<QListView>(sheet, "strip")->model()->rowCount(), 1);
    EXPECT_EQ(uitest::named<QAbstractButton>(sheet, "reassignButton")->text(),
        QStringLiteral("Reassign photos to code: \"NEW1\""));
    shoot(*sheet, QStringLiteral("home-session-cleanup"));
    uitest::named<QAbstractButton>(sheet, "reassignButton")->click();
    // The click returns before the sidecars are rewritten: that is the worker's.
    EXPECT_TRUE(workflow->isBusy());
    EXPECT_TRUE(settle());

    ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() == nullptr; }));
    EXPECT_FALSE(workflow->navigation().isSheetRaised(CaptureSheet::sessionCleanup));
    ASSERT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_EQ(workflow->capturedPhotos().front().code, QStringLiteral("NEW1"));
    EXPECT_EQ(uitest::named<CaptureScreen>(home, "captureScreen")->gridModel()->rowCount(), 1);
}

// The sheet's other two actions, through their buttons: the click returns
// before the files move (the worker's), then the photo is where the action
// sends it, exactly once.
TEST_F(CaptureViewTest, TheSheetsMoveAndDeleteRunOnTheWorker)
{
    for (UploadDestination d : registry->destinations()) {
        d.enabled = true;
        ASSERT_TRUE(registry->update(d));
    }
    for (const bool remove : {false, true}) {
        SCOPED_TRACE(remove ? "Delete" : "Move to Upload Folder");
        std::optional<CapturedPhoto> old;
        auto* sheet = offerPhotoOfAnotherCode(remove ? 4 : 3, &old);
        ASSERT_NE(sheet, nullptr);
        CaptureView& home = *view;
        const QString name = QFileInfo(old->fileURL).fileName();
        if (remove) {
            uitest::named<QAbstractButton>(sheet, "deleteButton")->click();
            QMessageBox* confirm = sheet->findChild<QMessageBox*>();
            ASSERT_NE(confirm, nullptr);
            press(confirm, QStringLiteral("Delete"));
        } else {
            uitest::named<QAbstractButton>(sheet, "moveButton")->click();
        }
        EXPECT_TRUE(workflow->isBusy()) << "the click returns before the files move";
        EXPECT_TRUE(settle());
        ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() == nullptr; }));
        EXPECT_TRUE(jpegs(sessions()).isEmpty());
        EXPECT_EQ(jpegs(forUpload()), remove ? QStringList() : QStringList{name});
        EXPECT_EQ(jpegs(forSftp()), remove ? QStringList() : QStringList{name});
        if (!remove) {
            EXPECT_EQ(sidecarOf(forUpload() + "/" + name).value("code").toString(), QStringLiteral("OLD1"));
        }
        EXPECT_TRUE(workflow->capturedPhotos().empty());
        EXPECT_FALSE(workflow->navigation().isAlertRaised(CaptureAlert::sessionEndFailure));
        view.reset();
        workflow.reset();
        QDir(forUpload()).removeRecursively();
        QDir(forSftp()).removeRecursively();
    }
}

TEST_F(CaptureViewTest, SignOutAsksAndGoesBackToTheLogin)
{
    CaptureView& home = show();
    ASSERT_TRUE(logInByHand(plainAccount()));
    uitest::named<ThemedButton>(uitest::named<BasecodeScreen>(home, "basecodeScreen"), "signOutButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    EXPECT_EQ(alertBox()->informativeText(), QStringLiteral("Are you sure you want to sign out?"));
    press(alertBox(), QStringLiteral("Cancel"));
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::basecode);
    uitest::named<ThemedButton>(uitest::named<BasecodeScreen>(home, "basecodeScreen"), "signOutButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertBox() != nullptr; }));
    press(alertBox(), QStringLiteral("Sign Out"));
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::login);
    EXPECT_EQ(
        uitest::named<QStackedWidget>(home, "stack")->currentWidget(), uitest::named<LoginScreen>(home, "loginScreen"));
}

TEST_F(CaptureViewTest, DeferredEntryAsksForTheCodeAtTheEndAndSubmitsOnlyAUsableOne)
{
    set(QStringLiteral("prefPromptEmailAtEnd"), true);
    stub.setAccount(plainAccount(/*compositing=*/true));
    CaptureView& home = show();
    ASSERT_TRUE(logInByHand(plainAccount(true)));
    // No entry before the session: the template picker comes first; skip it.
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() != nullptr; }));
    EXPECT_EQ(workflow->navigation().currentSheet(), CaptureSheet::templatePicker);
    QPointer<QDialog> picker = home.sheet();
    QApplication::processEvents();
    ASSERT_TRUE(picker) << int(workflow->navigation().currentSheet());
    auto* chooser = qobject_cast<CaptureTemplatePickerSheet*>(home.sheet());
    ASSERT_NE(chooser, nullptr);
    EXPECT_EQ(uitest::named<PhotoGrid>(chooser, "grid")->model()->rowCount(), 2);
    EXPECT_FALSE(uitest::named<QPushButton>(chooser, "continueButton")->isEnabled()); // nothing chosen by itself
    EXPECT_FALSE(workflow->login().selectedTemplateSet());
    shoot(*home.sheet(), QStringLiteral("home-template-picker"));
    PhotoGrid* sets = uitest::named<PhotoGrid>(chooser, "grid");
    QTest::mouseClick(sets->viewport(), Qt::LeftButton, {}, sets->cellRect(1).center().toPoint());
    ASSERT_TRUE(workflow->login().selectedTemplateSet());
    EXPECT_EQ(workflow->login().selectedTemplateSet()->displayTitle, sets->model()->item(1).caption);
    EXPECT_TRUE(uitest::named<QPushButton>(chooser, "continueButton")->isEnabled());
    press(home.sheet(), QStringLiteral("Cancel"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() == nullptr; }));
    EXPECT_EQ(uitest::named<QLabel>(uitest::named<CaptureScreen>(home, "captureScreen"), "codesValue")->text(),
        QStringLiteral("Code pending…"));
    EXPECT_TRUE(
        uitest::named<CaptureOverlayButton>(uitest::named<CaptureScreen>(home, "captureScreen"), "signOutButton")
            ->isVisible());

    ASSERT_TRUE(stored(*workflow, testPhoto(4)));
    uitest::named<CaptureOverlayButton>(uitest::named<CaptureScreen>(home, "captureScreen"), "doneButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    press(alertBox(), QStringLiteral("End Session"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<TextPromptAlert*>(home.alert()) != nullptr; }));
    auto* prompt = qobject_cast<TextPromptAlert*>(home.alert());
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Enter Code"));
    EXPECT_EQ(uitest::named<QLabel>(prompt, "messageLabel")->text(),
        QStringLiteral("1 photo ready. Enter a code to send to upload."));
    EXPECT_FALSE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    QTest::keyClicks(uitest::named<QLineEdit>(prompt, "field"), QStringLiteral("   "));
    EXPECT_FALSE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    QTest::keyClicks(uitest::named<QLineEdit>(prompt, "field"), QStringLiteral("ZZ9"));
    ASSERT_TRUE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    shoot(*prompt, QStringLiteral("home-end-prompt"));
    uitest::named<QPushButton>(prompt, "acceptButton")->click();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker

    // The photo goes to upload with the typed code; the next customer picks a set first.
    ASSERT_EQ(jpegs(forUpload()).size(), 1);
    EXPECT_EQ(
        sidecarOf(forUpload() + "/" + jpegs(forUpload()).front()).value("code").toString(), QStringLiteral("ZZ9"));
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return workflow->navigation().currentSheet() == CaptureSheet::templatePicker; }));
}

TEST_F(CaptureViewTest, TheTemplatePickerIsHeardAndWorkedByKeyboard)
{
    CaptureTemplatePickerSheet* chooser = pickerBeforeTheFirstPhoto();
    ASSERT_NE(chooser, nullptr);
    PhotoGrid* sets = uitest::named<PhotoGrid>(chooser, "grid");
    // A screen reader hears a list of the sets by their titles.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(sets);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->role(), QAccessible::List);
    ASSERT_EQ(list->childCount(), 2);
    for (int row = 0; row < 2; ++row) {
        EXPECT_EQ(list->child(row)->role(), QAccessible::ListItem);
        EXPECT_EQ(list->child(row)->text(QAccessible::Name), sets->model()->item(row).caption);
    }
    // Tab reaches the sets; an arrow moves to the second, Space chooses it, as a click does.
    EXPECT_TRUE(sets->focusPolicy() & Qt::TabFocus);
    sets->setFocus(Qt::TabFocusReason);
    QTest::keyClick(sets, Qt::Key_Right);
    ASSERT_NE(list->focusChild(), nullptr);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), sets->model()->item(1).caption);
    EXPECT_TRUE(list->focusChild()->state().focused);
    EXPECT_FALSE(workflow->login().selectedTemplateSet());
    QTest::keyClick(sets, Qt::Key_Space);
    ASSERT_TRUE(workflow->login().selectedTemplateSet());
    EXPECT_EQ(workflow->login().selectedTemplateSet()->displayTitle, sets->model()->item(1).caption);
    EXPECT_TRUE(uitest::named<QPushButton>(chooser, "continueButton")->isEnabled());
    // Heard as the chosen one.
    EXPECT_TRUE(list->child(1)->state().selected);
    EXPECT_FALSE(list->child(0)->state().selected);
    // Home goes back to the first; the focus ring stays inside the grid's view.
    QTest::keyClick(sets, Qt::Key_Home);
    EXPECT_EQ(list->focusChild()->text(QAccessible::Name), sets->model()->item(0).caption);
    EXPECT_TRUE(sets->viewport()->rect().contains(
        list->focusChild()->rect().translated(-sets->viewport()->mapToGlobal(QPoint(0, 0)))));
}

// Before each shot the picker takes the keyboard on its sets, on the one chosen for the last
// shot; Return chooses the set it is on and goes on to the camera, never Cancel.
TEST_F(CaptureViewTest, ThePickerStartsOnTheLastSetAndReturnGoesOn)
{
    stub.setAccount(plainAccount(/*compositing=*/true));
    showWithCameras();
    ASSERT_TRUE(capturingAB12(plainAccount(true)));
    ASSERT_EQ(workflow->camera().templateSets().size(), 2);
    CaptureScreen* step = uitest::named<CaptureScreen>(view, "captureScreen");
    const auto picker = [&]() -> PhotoGrid* {
        uitest::named<CaptureOverlayButton>(step, "takePhotoButton")->click();
        testsupport::waitUntil([&] { return qobject_cast<CaptureTemplatePickerSheet*>(view->sheet()) != nullptr; });
        auto* sheet = qobject_cast<CaptureTemplatePickerSheet*>(view->sheet());
        if (!sheet)
            return nullptr;
        sheet->activateWindow();
        QApplication::setActiveWindow(sheet);
        PhotoGrid* sets = uitest::named<PhotoGrid>(sheet, "grid");
        return testsupport::waitUntil([&] { return QApplication::focusWidget() == sets; }) ? sets : nullptr;
    };
    const auto cameraOpened = [&] {
        return testsupport::waitUntil([&] { return qobject_cast<BuiltInCameraSheet*>(view->sheet()) != nullptr; });
    };

    PhotoGrid* sets = picker();
    ASSERT_NE(sets, nullptr);
    EXPECT_EQ(sets->currentRow(), 0);
    QTest::keyClick(sets, Qt::Key_Right);
    QTest::keyClick(sets, Qt::Key_Return);
    ASSERT_TRUE(cameraOpened());
    ASSERT_TRUE(workflow->login().selectedTemplateSet());
    const TemplateSet chosen = *workflow->login().selectedTemplateSet();
    EXPECT_EQ(chosen.id, workflow->camera().templateSets()[1].id);
    uitest::named<QPushButton>(view->sheet(), "closeButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->sheet() == nullptr; }));

    // The next shot: the choice is cleared, the keyboard waits on the same set.
    sets = picker();
    ASSERT_NE(sets, nullptr);
    EXPECT_FALSE(workflow->login().selectedTemplateSet());
    EXPECT_EQ(sets->currentRow(), 1);
    QTest::keyClick(sets, Qt::Key_Return);
    ASSERT_TRUE(cameraOpened());
    ASSERT_TRUE(workflow->login().selectedTemplateSet());
    EXPECT_EQ(workflow->login().selectedTemplateSet()->id, chosen.id);
}

TEST_F(CaptureViewTest, ARefusedCameraShowsTheAccessAlertInsteadOfTheScanner)
{
    auto d = dependencies();
    d.cameraPermission = [] { return CameraPermission::Result::denied; };
    CaptureView& home = show(std::move(d));
    ASSERT_TRUE(logInByHand(plainAccount()));
    workflow->entries().openBasecodeScanner();
    ASSERT_TRUE(testsupport::waitUntil([&] { return alertBox() != nullptr; }));
    EXPECT_EQ(alertBox()->windowTitle(), QStringLiteral("Camera Access Needed"));
    EXPECT_EQ(home.sheet(), nullptr);
    shoot(*alertBox(), QStringLiteral("home-camera-access"));
    alertBox()->accept();
    ASSERT_TRUE(testsupport::waitUntil([&] { return home.alert() == nullptr; }));
    EXPECT_FALSE(workflow->navigation().isAlertRaised(CaptureAlert::cameraAccess));
}

TEST_F(CaptureViewTest, TheReassignPromptTakesTheWorkflowsFilteredCode)
{
    CaptureView& home = show();
    ASSERT_TRUE(logInByHand(plainAccount()));
    workflow->entries().setBasecode(QStringLiteral("AB12"));
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    const auto saved = stored(*workflow, testPhoto(5));
    ASSERT_TRUE(saved);
    workflow->selection().setSelecting(true);
    workflow->selection().setSelected(saved->id, true);
    workflow->selection().requestReassign();

    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<TextPromptAlert*>(home.alert()) != nullptr; }));
    auto* prompt = qobject_cast<TextPromptAlert*>(home.alert());
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Reassign Selected Photos"));
    EXPECT_EQ(
        uitest::named<QLabel>(prompt, "messageLabel")->text(), workflow->alertTexts(CaptureAlert::reassign).message);
    EXPECT_FALSE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    QTest::keyClicks(uitest::named<QLineEdit>(prompt, "field"), QStringLiteral(" N E\tW "));
    EXPECT_EQ(
        uitest::named<QLineEdit>(prompt, "field")->text(), QStringLiteral("NEW")); // white space never enters the code
    ASSERT_TRUE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    uitest::named<QPushButton>(prompt, "acceptButton")->click();
    EXPECT_TRUE(workflow->isBusy()); // the sidecars are the worker's to rewrite
    EXPECT_TRUE(settle());

    ASSERT_TRUE(testsupport::waitUntil([&] { return home.alert() == nullptr; }));
    EXPECT_FALSE(workflow->navigation().isAlertRaised(CaptureAlert::reassign));
    ASSERT_EQ(workflow->capturedPhotos().size(), 1u);
    EXPECT_EQ(workflow->capturedPhotos().front().code, QStringLiteral("NEW"));
    EXPECT_EQ(sidecarOf(saved->fileURL).value("code").toString(), QStringLiteral("NEW"));
    // Still in this customer's grid until the session ends, the photo says whose it is now, on
    // the screen and to a screen reader.
    PhotoGrid* grid = uitest::named<CaptureScreen>(home, "captureScreen")->photoGrid();
    ASSERT_TRUE(testsupport::waitUntil([&] { return grid->cellName(0).contains(QStringLiteral("Reassigned to NEW")); }))
        << grid->cellName(0).toStdString();
    EXPECT_TRUE(
        uitest::textsPaintedBy(*grid->viewport()).join(QLatin1Char('|')).contains(QStringLiteral("Reassigned to NEW")))
        << uitest::textsPaintedBy(*grid->viewport()).join(QLatin1Char('|')).toStdString();
    // A caption without file names is the grid's settled state, not one it lays out again and again.
    int resets = 0;
    QObject::connect(grid->model(), &QAbstractItemModel::modelReset, grid, [&] { ++resets; });
    for (int round = 0; round < 3; ++round)
        QApplication::processEvents();
    EXPECT_EQ(resets, 0);
    uitest::ScreenLook look(QStringLiteral("CaptureScreen"));
    look(&home, QStringLiteral("reassigned"));
    look.expectReadable();
}

// A QR code scanned from the base-code screen, as the operator scans it: the
// code of an address, or a code with blanks, which is filtered as a typed one
// in each mode, so the field, the header, the list and the photo's sidecar
// all carry it without them. Outside scan-only mode it waits in the field.
TEST_F(CaptureViewTest, AScannedCodeIsFilteredAsATypedOne)
{
    if (CameraPermission::hasVideoDevice())
        GTEST_SKIP() << "a real video device is used before the simulated webcam";
    ASSERT_TRUE(SimulatedDevices::registerVideoCamera({QStringLiteral("webcam")}));
    const auto restore = qScopeGuard([] {
        qunsetenv("QUORVEX_SIMULATED_WEBCAM_QR");
        VideoCameraSource::setFallback({});
    });
    struct Case {
        const char* name;
        const char* qr;
        QString code;
        bool scanOnly;
        bool multiple;
    };
    for (const Case& c : {Case{"an address", "https://codes.test/p/QR77?x=1", QStringLiteral("QR77"), false, false},
             Case{"blanks, in the field", "AB 12 CD", QStringLiteral("AB12CD"), false, false},
             Case{"blanks, scan-only", "AB 12 CD", QStringLiteral("AB12CD"), true, false},
             Case{"blanks, scan-only list", "AB 12 CD", QStringLiteral("AB12CD"), true, true}}) {
        SCOPED_TRACE(c.name);
        qputenv("QUORVEX_SIMULATED_WEBCAM_QR", c.qr);
        set(QStringLiteral("prefScanOnly"), c.scanOnly);
        set(QStringLiteral("prefMultipleEntries"), c.multiple);
        make();
        CaptureView::Options options;
        options.cameraAvailable = true;
        view = std::make_unique<CaptureView>(*workflow, std::move(options));
        view->resize(760, 640);
        view->show();
        ASSERT_TRUE(logInByHand(plainAccount()));
        BasecodeScreen* entry = uitest::named<BasecodeScreen>(view, "basecodeScreen");
        QAbstractButton* scan = c.scanOnly
            ? static_cast<QAbstractButton*>(uitest::named<ThemedButton>(entry, "scanOnlyButton"))
            : uitest::named<QToolButton>(entry, "scanButton");
        ASSERT_TRUE(scan->isVisible());
        scan->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<QRScannerSheet*>(view->sheet()) != nullptr; }));
        ASSERT_TRUE(testsupport::waitUntil([&] { return view->sheet() == nullptr; }, 20s));
        EXPECT_FALSE(workflow->navigation().isSheetRaised(CaptureSheet::basecodeScanner));
        if (c.multiple) {
            EXPECT_EQ(workflow->entries().values().entryList, QStringList{c.code});
            uitest::named<ThemedButton>(entry, "mainButton")->click(); // "Start Session"
        } else if (!c.scanOnly) {
            EXPECT_EQ(entry->entryField()->text(), c.code);
            EXPECT_EQ(workflow->flowState(), CaptureFlowState::basecode);
            uitest::named<ThemedButton>(entry, "mainButton")->click(); // "Continue"
        }
        ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
        CaptureScreen* step = uitest::named<CaptureScreen>(view, "captureScreen");
        EXPECT_EQ(uitest::named<QLabel>(step, "codesValue")->text(), c.code);
        const auto saved = stored(*workflow, testPhoto(3));
        ASSERT_TRUE(saved);
        EXPECT_EQ(sidecarOf(saved->fileURL).value("code").toString(), c.code);
        view.reset();
        workflow.reset();
        // The next case starts afresh: no photo of this one is offered to it.
        ASSERT_TRUE(QDir(sessions()).removeRecursively());
    }
}

TEST_F(CaptureViewTest, ASessionEndNoDestinationTakesIsReportedAndTheSessionStays)
{
    for (UploadDestination d : registry->destinations()) {
        d.enabled = false;
        ASSERT_TRUE(registry->update(d));
    }
    CaptureView& home = show();
    ASSERT_TRUE(logInByHand(plainAccount()));
    workflow->entries().setBasecode(QStringLiteral("AB12"));
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    ASSERT_TRUE(stored(*workflow, testPhoto(6)));
    uitest::named<CaptureOverlayButton>(uitest::named<CaptureScreen>(home, "captureScreen"), "doneButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    press(alertBox(), QStringLiteral("End Session"));

    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return alertBox() && alertBox()->text() == QStringLiteral("Photos Not Sent to Upload"); }));
    EXPECT_EQ(alertBox()->informativeText(), *workflow->sessionEndFailure());
    shoot(*alertBox(), QStringLiteral("home-session-end-failure"));
    alertBox()->button(QMessageBox::Ok)->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return home.alert() == nullptr; }));
    EXPECT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    EXPECT_EQ(uitest::named<CaptureScreen>(home, "captureScreen")->gridModel()->rowCount(), 1);
    EXPECT_EQ(jpegs(sessions()).size(), 1);
}

TEST_F(CaptureViewTest, TakePhotoWithTheBuiltInCameraStoresThePhotoInTheSession)
{
    SimulatedVideoCamera* camera = nullptr;
    showWithWebcam(camera);
    ASSERT_TRUE(logInByHand(plainAccount()));
    workflow->entries().setBasecode(QStringLiteral("AB12"));
    workflow->entries().submitBasecode();
    EXPECT_TRUE(settle());
    CaptureScreen* step = uitest::named<CaptureScreen>(view, "captureScreen");
    ASSERT_TRUE(uitest::named<CaptureOverlayButton>(step, "takePhotoButton")->isEnabled());
    // A set chosen earlier: its live image is cached, but this account does not composite.
    ASSERT_FALSE(workflow->camera().templateSets().empty());
    const TemplateSet set = workflow->camera().templateSets().front();
    workflow->camera().selectTemplateSet(set);
    const auto live = ImageResourceCache::loadTemplate(set.subfolder(), QStringLiteral("livelandscape"));
    ASSERT_TRUE(live);

    uitest::named<CaptureOverlayButton>(step, "takePhotoButton")->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<BuiltInCameraSheet*>(view->sheet()) != nullptr; }));
    auto* sheet = qobject_cast<BuiltInCameraSheet*>(view->sheet());
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return camera && camera->isRunning() && uitest::showsCameraPicture(builtInPreview(sheet)); }));
    // The account's plain frame, once decoded, and never the set's live image.
    const auto frame = ImageResourceCache::load(QStringLiteral("frame"));
    ASSERT_TRUE(frame);
    ASSERT_TRUE(testsupport::waitUntil([&] { return paintsOverlay(sheet, *frame); }));
    EXPECT_FALSE(paintsOverlay(sheet, *live));
    uitest::named<QToolButton>(uitest::named<BuiltInCameraView>(sheet, "cameraView"), "shutterButton")->click();

    // A single shot closes the sheet; the photo is the session's.
    ASSERT_TRUE(storedPhotos(1));
    ASSERT_TRUE(testsupport::waitUntil([&] { return view->sheet() == nullptr; }));
    EXPECT_FALSE(workflow->navigation().isSheetRaised(CaptureSheet::camera));
    EXPECT_EQ(workflow->capturedPhotos().front().code, QStringLiteral("AB12"));
    EXPECT_EQ(step->gridModel()->rowCount(), 1);
    EXPECT_EQ(jpegs(sessions()).size(), 1);
}

// "Don't Save" on the compositing screen, pressed as the operator presses it:
// the photo joins no session, nothing is in the Sessions folder, End Session
// sends nothing, and a job saved on the screen before stays saved.
TEST_F(CaptureViewTest, DontSaveOnTheCompositingScreenStoresAndSendsNothing)
{
    stub.setAccount(plainAccount(/*compositing=*/true));
    showWithCameras();
    ASSERT_TRUE(capturingAB12(plainAccount(true)));
    ASSERT_EQ(workflow->flowState(), CaptureFlowState::capturing);
    CaptureScreen* step = uitest::named<CaptureScreen>(view, "captureScreen");
    ASSERT_FALSE(workflow->camera().templateSets().empty());
    const int jobsBefore = int(JobStore().loadAll().size());

    // "Take Photo", a background, "Continue", the shutter: the compositing screen.
    uitest::named<CaptureOverlayButton>(step, "takePhotoButton")->click();
    ASSERT_EQ(workflow->navigation().currentSheet(), CaptureSheet::templatePicker);
    workflow->camera().selectTemplateSet(workflow->camera().templateSets().front());
    workflow->camera().continueTemplatePicker();
    const auto builtIn = [&] { return qobject_cast<BuiltInCameraSheet*>(view->sheet()); };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return builtIn() && uitest::showsCameraPicture(builtInPreview(builtIn())); }, 20s));
    uitest::named<QToolButton>(uitest::named<BuiltInCameraView>(builtIn(), "cameraView"), "shutterButton")->click();
    const auto screen = [&] { return qobject_cast<TemplateCompositingView*>(view->sheet()); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return screen() != nullptr; }, 20s));
    CompositingController* controller = workflow->pipeline().compositing();
    ASSERT_NE(controller, nullptr);
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return controller->stage() == CompositingController::Stage::ready; }, 60s));

    screen()->button(QStringLiteral("saveJob"))->click();
    ASSERT_TRUE(testsupport::waitUntil([&] { return controller->jobSaved(); }, 30s));
    screen()->button(QStringLiteral("dontSave"))->click();
    ASSERT_TRUE(
        testsupport::waitUntil([&] { return view->sheet() == nullptr && !workflow->pipeline().compositing(); }));
    EXPECT_TRUE(settle());
    EXPECT_TRUE(workflow->capturedPhotos().empty());
    EXPECT_EQ(step->gridModel()->rowCount(), 0);
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
    EXPECT_EQ(int(JobStore().loadAll().size()), jobsBefore + 1) << "the job saved before stays saved";

    // End Session: there is nothing to send.
    uitest::named<CaptureOverlayButton>(step, "doneButton")->click();
    ASSERT_NE(alertBox(), nullptr);
    EXPECT_EQ(alertBox()->informativeText(),
        QStringLiteral("No photos in this session \u2014 you can keep shooting or end now."));
    press(alertBox(), QStringLiteral("End Session"));
    EXPECT_TRUE(settle());
    EXPECT_TRUE(jpegs(forUpload()).isEmpty());
    EXPECT_TRUE(jpegs(forSftp()).isEmpty());
    EXPECT_TRUE(jpegs(sessions()).isEmpty());
}

// A continuous burst on the compositing account, as the operator shoots it:
// three shots with the built-in camera, the camera closed, and the picker the
// workflow raises then; the photo tapped there, and "Use Photo", is the one
// the compositing screen gets.
TEST_F(CaptureViewTest, ABurstGoesThroughThePickerToCompositingWithThePhotoTapped)
{
    set(QStringLiteral("prefContinuousShot"), true);
    stub.setAccount(plainAccount(/*compositing=*/true));
    SimulatedVideoCamera* camera = nullptr;
    showWithWebcam(camera);
    ASSERT_TRUE(capturingAB12(plainAccount(true)));
    CaptureScreen* step = uitest::named<CaptureScreen>(view, "captureScreen");
    uitest::named<CaptureOverlayButton>(step, "takePhotoButton")->click();
    ASSERT_EQ(workflow->navigation().currentSheet(), CaptureSheet::templatePicker);
    workflow->camera().selectTemplateSet(workflow->camera().templateSets().front());
    workflow->camera().continueTemplatePicker();
    const auto sheet = [&] { return qobject_cast<BuiltInCameraSheet*>(view->sheet()); };
    ASSERT_TRUE(testsupport::waitUntil(
        [&] { return sheet() && camera && uitest::showsCameraPicture(builtInPreview(sheet())); }, 20s));

    for (int shot = 1; shot <= 3; ++shot) {
        // A later frame each time: each photo shows another picture.
        QSignalSpy frame(camera, &VideoCamera::frameArrived);
        ASSERT_TRUE(frame.wait(5000));
        uitest::named<QToolButton>(uitest::named<BuiltInCameraView>(sheet(), "cameraView"), "shutterButton")->click();
        ASSERT_TRUE(testsupport::waitUntil([&] { return workflow->pipeline().burstImages().size() == shot; }));
    }
    const QList<QImage> burst = workflow->pipeline().burstImages();
    ASSERT_NE(burst.at(0), burst.at(1));
    uitest::named<QPushButton>(sheet(), "closeButton")->click();

    const auto picker = [&] { return qobject_cast<ContinuousPhotoPickerView*>(view->sheet()); };
    ASSERT_TRUE(testsupport::waitUntil([&] { return picker() != nullptr; }));
    EXPECT_EQ(workflow->navigation().currentSheet(), CaptureSheet::burstPicker);
    PhotoGrid* grid = uitest::named<PhotoGrid>(picker(), "grid");
    ASSERT_EQ(grid->model()->rowCount(), 3);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->cellRect(1).center().toPoint());
    uitest::button(picker(), QStringLiteral("Use Photo"))->click();

    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<TemplateCompositingView*>(view->sheet()); }, 20s));
    ASSERT_EQ(workflow->pipeline().pendingComposites().size(), 1u);
    EXPECT_EQ(workflow->pipeline().pendingComposites().front().photo, burst.at(1));
    EXPECT_TRUE(workflow->pipeline().burstImages().isEmpty()); // the other two are let go
}

// The live previews' overlays of a print-sized template set: opening a
// preview never waits for them; they are decoded on a worker, once per set,
// at the preview's size, and appear in the preview that is open.
TEST_F(CaptureViewTest, LiveOverlaysArriveFromAWorkerAtPreviewSize)
{
    stub.setImageSize(QSize(3600, 2400));
    stub.setAccount(plainAccount(/*compositing=*/true));
    // Drawn and encoded here, not while the login's downloads wait on this thread: on a loaded
    // machine six print-size PNGs take longer than a download may.
    stub.prepareImages();
    auto browser = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{});
    CanonCameraManager canon(CanonCameraManager::Dependencies{browser, {}, {}, temp.filePath("Scratch"), {}});
    for (const bool tethered : {true, false}) {
        SCOPED_TRACE(tethered ? "Canon live view" : "built-in camera");
        set(QStringLiteral("prefCameraSource"), tethered ? QStringLiteral("ptpCamera") : QStringLiteral("builtin"));
        showWithCameras(&canon);
        ASSERT_TRUE(capturingAB12(plainAccount(true)));
        ASSERT_FALSE(workflow->camera().templateSets().empty());
        const TemplateSet set = workflow->camera().templateSets().front();
        const auto live = ImageResourceCache::loadTemplate(set.subfolder(), QStringLiteral("livelandscape"));
        ASSERT_TRUE(live);
        ASSERT_EQ(live->size(), QSize(3600, 2400));

        workflow->camera().selectTemplateSet(set);
        workflow->camera().openCamera();
        EXPECT_FALSE(workflow->overlays().liveOverlays()) << "decoded off this thread";
        const QImage expected = live->scaled(1600, 1600, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        if (tethered) {
            // The preview is open at once, with no overlay until it arrives.
            auto* canonSheet = qobject_cast<CanonLivePreviewView*>(view->sheet());
            ASSERT_NE(canonSheet, nullptr);
            LivePreviewArea* area = uitest::named<LivePreviewArea>(canonSheet, "previewArea");
            EXPECT_TRUE(paintsOverlay(area, QImage()));
            ASSERT_TRUE(testsupport::waitUntil([&] { return paintsOverlay(area, expected); }, 20s));
        } else {
            // The picture first, so the overlay is read against it.
            const auto builtIn = [&] { return qobject_cast<BuiltInCameraSheet*>(view->sheet()); };
            ASSERT_TRUE(testsupport::waitUntil(
                [&] { return builtIn() && uitest::showsCameraPicture(builtInPreview(builtIn())); }, 20s));
            ASSERT_TRUE(testsupport::waitUntil([&] { return paintsOverlay(builtIn(), expected); }, 20s));
        }
        ASSERT_TRUE(workflow->overlays().liveOverlays());
        EXPECT_EQ(workflow->overlays().liveOverlays()->portrait.size(), QSize(1066, 1600));
        // Once per set: choosing it again takes the decoded overlays at once.
        ASSERT_GE(workflow->camera().templateSets().size(), 2);
        workflow->camera().selectTemplateSet(workflow->camera().templateSets()[1]);
        EXPECT_FALSE(workflow->overlays().liveOverlays());
        workflow->camera().selectTemplateSet(set);
        ASSERT_TRUE(workflow->overlays().liveOverlays());
        EXPECT_EQ(workflow->overlays().liveOverlays()->landscape, expected);

        view.reset();
        workflow.reset();
    }
}

TEST_F(CaptureViewTest, ADeferredEmailIsSubmittedOnlyWhenItIsAnAddress)
{
    set(QStringLiteral("prefPromptEmailAtEnd"), true);
    set(QStringLiteral("prefEntryType"), QStringLiteral("email"));
    stub.setAccount(plainAccount(/*compositing=*/true));
    CaptureView& home = show();
    ASSERT_TRUE(logInByHand(plainAccount(true)));
    ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() != nullptr; }));
    press(home.sheet(), QStringLiteral("Cancel")); // no template set for now
    ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() == nullptr; }));
    ASSERT_TRUE(stored(*workflow, testPhoto(9)));
    uitest::named<CaptureOverlayButton>(uitest::named<CaptureScreen>(home, "captureScreen"), "doneButton")->click();
    press(alertBox(), QStringLiteral("End Session"));
    ASSERT_TRUE(testsupport::waitUntil([&] { return qobject_cast<TextPromptAlert*>(home.alert()) != nullptr; }));
    auto* prompt = qobject_cast<TextPromptAlert*>(home.alert());
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Enter Email"));
    EXPECT_EQ(uitest::named<QLineEdit>(prompt, "field")->placeholderText(), QStringLiteral("Email address"));

    // Not blank is not enough: a typo would send the photos nowhere.
    QTest::keyClicks(uitest::named<QLineEdit>(prompt, "field"), QStringLiteral("ann@example"));
    EXPECT_FALSE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    QTest::keyClick(uitest::named<QLineEdit>(prompt, "field"), Qt::Key_Return);
    EXPECT_TRUE(workflow->navigation().isAlertRaised(CaptureAlert::endSessionPrompt));
    QTest::keyClicks(uitest::named<QLineEdit>(prompt, "field"), QStringLiteral(".com"));
    ASSERT_TRUE(uitest::named<QPushButton>(prompt, "acceptButton")->isEnabled());
    uitest::named<QPushButton>(prompt, "acceptButton")->click();
    EXPECT_TRUE(settle()); // the hand-off runs on the file worker
    ASSERT_EQ(jpegs(forUpload()).size(), 1);
    EXPECT_EQ(sidecarOf(forUpload() + "/" + jpegs(forUpload()).front()).value("email").toString(),
        QStringLiteral("ann@example.com"));
}

// The Home tab's screens beyond its first page, reached as the operator reaches them and read
// in each theme: every text at 4.5:1 against what is behind it, every control named and
// reachable by keyboard. One row per screen.
class HomeScreenReadingTest;

struct HomeScreen {
    const char* name;
    std::function<void(HomeScreenReadingTest&, uitest::ScreenLook&)> walk;
};

class HomeScreenReadingTest : public CaptureViewTest, public ::testing::WithParamInterface<HomeScreen> {
public:
    using CaptureViewTest::showWithCameras;

    /// Logged in by hand and a session started for `code` with Return in the field.
    void startSession(const QString& code)
    {
        ASSERT_TRUE(logInByHand(plainAccount()));
        type(uitest::named<BasecodeScreen>(view, "basecodeScreen")->entryField(), code);
        QTest::keyClick(uitest::named<BasecodeScreen>(view, "basecodeScreen")->entryField(), Qt::Key_Return);
        ASSERT_TRUE(settle());
    }

    /// Two photos in the session, as the camera hands them over.
    void takePhotos()
    {
        workflow->pipeline().handleCapturedImage(testPhoto(1));
        workflow->pipeline().handleCapturedImage(testPhoto(2, QSize(400, 600)));
        ASSERT_TRUE(settle());
    }

    /// A session's capture screen once two photos are in its grid.
    CaptureScreen* sessionWithTwoPhotos()
    {
        startSession(QStringLiteral("AB12"));
        takePhotos();
        auto* screen = uitest::named<CaptureScreen>(view, "captureScreen");
        EXPECT_TRUE(testsupport::waitUntil([&] { return screen->gridModel()->rowCount() == 2; }));
        return screen;
    }

    /// The built-in camera's sheet, as the "Take Photo" button opens it.
    QDialog* openBuiltInCamera()
    {
        set(QStringLiteral("prefCameraSource"), QStringLiteral("builtin"));
        CaptureView& home = showWithCameras(nullptr);
        startSession(QStringLiteral("AB12"));
        QAbstractButton* takePhoto = uitest::named<CaptureOverlayButton>(
            uitest::named<CaptureScreen>(home, "captureScreen"), "takePhotoButton");
        takePhoto->click();
        testsupport::waitUntil([&] { return home.sheet() != nullptr; });
        return home.sheet();
    }

    // The rows drive the fixture from outside.
    using CaptureViewTest::alertBox;
    using CaptureViewTest::logInByHand;
    using CaptureViewTest::pickerBeforeTheFirstPhoto;
    using CaptureViewTest::show;
    using CaptureViewTest::type;
    using CaptureViewTest::view;
    using WorkflowRig::legal;
    using WorkflowRig::sessions;
    using WorkflowRig::set;
    using WorkflowRig::settle;
    using WorkflowRig::stub;
    using WorkflowRig::temp;
    using WorkflowRig::workflow;
};

QList<HomeScreen> homeScreens()
{
    using Test = HomeScreenReadingTest;
    using Look = uitest::ScreenLook;
    return {
        {"LoginProgress",
            [](Test& t, Look& look) {
                CaptureView& home = t.show();
                LoginScreen* login = uitest::named<LoginScreen>(home, "loginScreen");
                t.type(uitest::named<QLineEdit>(login, "accountField"), plainAccount().name);
                t.type(uitest::named<QLineEdit>(login, "locationField"), plainAccount().locationCode);
                // A slow answer, so the progress card stays while it is read.
                t.stub.injectFault(QStringLiteral("/account/authorize"), {.delay = 20s});
                uitest::named<ThemedButton>(login, "loginButton")->click();
                ASSERT_TRUE(uitest::named<LoginProgressLayer>(login, "progressLayer")->isVisible());
                // The form behind the card is out of use (disabled, under a scrim) meanwhile.
                EXPECT_FALSE(uitest::named<QWidget>(login, "contentLayer")->isEnabled());
                look(uitest::named<LoginProgressLayer>(login, "progressLayer"), QStringLiteral("progress"));
            }},
        {"Terms",
            [](Test& t, Look& look) {
                ServiceStub::Account account = plainAccount();
                account.terms = true;
                t.stub.setAccount(account);
                CaptureView& home = t.show();
                ASSERT_TRUE(t.logInByHand(account));
                // The terms come once the first customer's code is entered.
                t.type(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), QStringLiteral("AB12"));
                QTest::keyClick(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), Qt::Key_Return);
                ASSERT_EQ(t.workflow->flowState(), CaptureFlowState::legalAgreement);
                ASSERT_TRUE(testsupport::waitUntil([&] { return !t.legal->isLoading(); }));
                ASSERT_TRUE(uitest::named<QPushButton>(home, "agreeButton")->isEnabled());
                look(&home, QStringLiteral("page"));
            }},
        {"Basecode",
            [](Test& t, Look& look) {
                CaptureView& home = t.show();
                ASSERT_TRUE(t.logInByHand(plainAccount()));
                look(&home, QStringLiteral("empty"));
                t.type(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), QStringLiteral("AB12"));
                look(&home, QStringLiteral("typed"));
            }},
        {"SessionCleanupSheet",
            [](Test& t, Look& look) {
                CaptureSessionStore store(t.sessions(), kKeypw);
                ASSERT_TRUE(store.save(
                    testPhoto(3), QStringLiteral("OLD1"), QStringLiteral("studio7"), QStringLiteral("LOC12345")));
                CaptureView& home = t.show();
                t.startSession(QStringLiteral("NEW1"));
                ASSERT_TRUE(
                    testsupport::waitUntil([&] { return qobject_cast<OrphanPhotosSheet*>(home.sheet()) != nullptr; }));
                look(home.sheet(), QStringLiteral("sheet"));
            }},
        {"SessionCleanupSheetOfFiftyCustomers",
            [](Test& t, Look& look) {
                // Photos of 50 earlier customers: the sheet stays within its window with all its buttons.
                CaptureSessionStore store(t.sessions(), kKeypw);
                for (int i = 0; i < 50; ++i)
                    ASSERT_TRUE(store.save(testPhoto(i), QStringLiteral("C%1").arg(i, 2, 10, QLatin1Char('0')),
                        QStringLiteral("studio7"), QStringLiteral("LOC12345")));
                CaptureView& home = t.show();
                home.resize(1366, 768);
                t.startSession(QStringLiteral("NEW1"));
                ASSERT_TRUE(
                    testsupport::waitUntil([&] { return qobject_cast<OrphanPhotosSheet*>(home.sheet()) != nullptr; }));
                QDialog* sheet = home.sheet();
                QApplication::processEvents();
                EXPECT_TRUE(home.geometry().contains(sheet->geometry()))
                    << sheet->width() << "x" << sheet->height() << " in " << home.width() << "x" << home.height();
                for (const char* name : {"moveButton", "reassignButton", "deleteButton", "skipButton"}) {
                    QWidget* button = uitest::named<QWidget>(sheet, name);
                    const QRect shown(button->mapTo(sheet, QPoint(0, 0)), button->size());
                    EXPECT_TRUE(button->isVisible()) << name;
                    EXPECT_TRUE(sheet->rect().contains(shown))
                        << name << " at " << shown.y() << " of " << sheet->height();
                }
                // The list of customers scrolls to its last line within the sheet.
                auto* lines = uitest::named<QListView>(sheet, "sessionLines");
                ASSERT_EQ(lines->model()->rowCount(), 50);
                EXPECT_TRUE(lines->viewport()->rect().contains(lines->visualRect(lines->model()->index(0, 0))));
                const QModelIndex last = lines->model()->index(49, 0);
                lines->verticalScrollBar()->setValue(lines->verticalScrollBar()->maximum());
                QApplication::processEvents();
                EXPECT_TRUE(lines->viewport()->rect().contains(lines->visualRect(last)));
                // A line each, every customer named: "1 photo of C07, taken at 09:12".
                QSet<QString> named;
                for (int row = 0; row < 50; ++row)
                    named.insert(lines->model()
                                     ->index(row, 0)
                                     .data()
                                     .toString()
                                     .section(QStringLiteral(" of "), 1)
                                     .section(QLatin1Char(','), 0, 0));
                EXPECT_EQ(named.size(), 50);
                EXPECT_TRUE(named.contains(QStringLiteral("C00")) && named.contains(QStringLiteral("C49")));
                lines->verticalScrollBar()->setValue(0);
                look(sheet, QStringLiteral("sheet"));
            }},
        {"InboxCleanupSheet",
            [](Test& t, Look& look) {
                t.show();
                t.startSession(QStringLiteral("NEW1"));
                // Camera downloads no session claimed, as the sheet lists them.
                QStringList files;
                for (int i = 0; i < 3; ++i) {
                    files << t.temp.filePath(QStringLiteral("IMG_%1.JPG").arg(i));
                    ASSERT_TRUE(testPhoto(i + 4).save(files.back(), "JPG"));
                }
                InboxOrphanSheet sheet(
                    files, t.workflow->entries().values().basecode, t.workflow->pictures(), t.view.get());
                sheet.show();
                look(&sheet, QStringLiteral("sheet"));
            }},
        {"ReassignPrompt",
            [](Test& t, Look& look) {
                CaptureView& home = t.show();
                CaptureScreen* screen = t.sessionWithTwoPhotos();
                uitest::named<CaptureOverlayButton>(screen, "selectButton")->click();
                QApplication::processEvents();
                QTest::mouseClick(screen->photoGrid()->viewport(), Qt::LeftButton, {},
                    screen->photoGrid()->cellRect(0).center().toPoint());
                ASSERT_TRUE(testsupport::waitUntil([&] { return t.workflow->selection().ids().size() == 1; }));
                look(&home, QStringLiteral("selection"));
                uitest::named<QPushButton>(screen, "reassignButton")->click();
                ASSERT_TRUE(testsupport::waitUntil([&] { return home.alert() != nullptr; }));
                look(home.alert(), QStringLiteral("prompt"));
            }},
        {"EndSession",
            [](Test& t, Look& look) {
                CaptureView& home = t.show();
                t.startSession(QStringLiteral("AB12"));
                uitest::named<CaptureOverlayButton>(uitest::named<CaptureScreen>(home, "captureScreen"), "doneButton")
                    ->click();
                ASSERT_NE(t.alertBox(), nullptr);
                look(t.alertBox(), QStringLiteral("empty"));
                t.alertBox()->reject();
                t.takePhotos();
                uitest::named<CaptureOverlayButton>(uitest::named<CaptureScreen>(home, "captureScreen"), "doneButton")
                    ->click();
                ASSERT_TRUE(testsupport::waitUntil([&] { return t.alertBox() != nullptr; }));
                look(t.alertBox(), QStringLiteral("photos"));
            }},
        {"TemplatePicker",
            [](Test& t, Look& look) {
                // A compositing account asks for a background before the first photo.
                CaptureTemplatePickerSheet* picker = t.pickerBeforeTheFirstPhoto();
                ASSERT_NE(picker, nullptr);
                look(picker, QStringLiteral("none"));
                PhotoGrid* sets = uitest::named<PhotoGrid>(picker, "grid");
                QTest::mouseClick(sets->viewport(), Qt::LeftButton, {}, sets->cellRect(1).center().toPoint());
                ASSERT_TRUE(t.workflow->login().selectedTemplateSet());
                look(picker, QStringLiteral("chosen"));
            }},
        {"PhotoInspector",
            [](Test& t, Look& look) {
                CaptureView& home = t.show();
                CaptureScreen* screen = t.sessionWithTwoPhotos();
                QTest::mouseDClick(screen->photoGrid()->viewport(), Qt::LeftButton, {},
                    screen->photoGrid()->cellRect(0).center().toPoint());
                ASSERT_TRUE(testsupport::waitUntil([&] { return home.sheet() != nullptr; }));
                look(home.sheet(), QStringLiteral("photo"));
            }},
        {"BuiltInCameraSheet",
            [](Test& t, Look& look) {
                auto* sheet = qobject_cast<BuiltInCameraSheet*>(t.openBuiltInCamera());
                ASSERT_NE(sheet, nullptr);
                ASSERT_TRUE(testsupport::waitUntil([&] { return uitest::showsCameraPicture(builtInPreview(sheet)); }));
                look(sheet, QStringLiteral("live"));
            }},
        {"QRScannerSheet",
            [](Test& t, Look& look) {
                CaptureView& home = t.showWithCameras(nullptr);
                ASSERT_TRUE(t.logInByHand(plainAccount()));
                uitest::named<QToolButton>(uitest::named<BasecodeScreen>(home, "basecodeScreen"), "scanButton")
                    ->click();
                ASSERT_TRUE(
                    testsupport::waitUntil([&] { return qobject_cast<QRScannerSheet*>(home.sheet()) != nullptr; }));
                QDialog* sheet = home.sheet();
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return uitest::showsCameraPicture(uitest::named<VideoPreview>(sheet, "preview")); }));
                look(sheet, QStringLiteral("scanning"));
            }},
        {"CanonLiveViewSheet",
            [](Test& t, Look& look) {
                // The simulated EOS body plugged in: "Take Photo" opens its live view.
                auto browser = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{
                    SimulatedDevices::monitorFor({QStringLiteral("canon-eos")})});
                CanonCameraManager canon(
                    CanonCameraManager::Dependencies{browser, {}, {}, t.temp.filePath("Scratch"), {}});
                const auto unplug = qScopeGuard([&] {
                    t.view.reset(); // the sheet holds the manager
                    canon.disconnect();
                    canon.stopSearching();
                    testsupport::waitUntil([&] { return canon.jobsInFlight() == 0; }, 5s);
                });
                canon.startAutoMonitor();
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return canon.connectionState() == PTPConnectionState::connected(); }, 20s));
                // With a compositing account the background comes first, then the live view.
                t.set(QStringLiteral("prefCameraSource"), QStringLiteral("ptpCamera"));
                t.stub.setAccount(plainAccount(/*compositing=*/true));
                CaptureView& home = t.showWithCameras(&canon);
                ASSERT_TRUE(t.logInByHand(plainAccount(true)));
                t.type(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), QStringLiteral("AB12"));
                QTest::keyClick(uitest::named<BasecodeScreen>(home, "basecodeScreen")->entryField(), Qt::Key_Return);
                ASSERT_TRUE(t.settle());
                QAbstractButton* takePhoto = uitest::named<CaptureOverlayButton>(
                    uitest::named<CaptureScreen>(home, "captureScreen"), "takePhotoButton");
                ASSERT_TRUE(testsupport::waitUntil([&] { return takePhoto->isEnabled(); }));
                if (!home.sheet())
                    takePhoto->click();
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return qobject_cast<CaptureTemplatePickerSheet*>(home.sheet()) != nullptr; }));
                auto* picker = qobject_cast<CaptureTemplatePickerSheet*>(home.sheet());
                QTest::mouseClick(uitest::named<PhotoGrid>(picker, "grid")->viewport(), Qt::LeftButton, {},
                    uitest::named<PhotoGrid>(picker, "grid")->cellRect(0).center().toPoint());
                uitest::named<QPushButton>(picker, "continueButton")->click();
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return qobject_cast<CanonLivePreviewView*>(home.sheet()) != nullptr; }));
                auto* sheet = qobject_cast<CanonLivePreviewView*>(home.sheet());
                // The stream starts by itself a moment after the sheet shows and disables the
                // debug panel's buttons: the screen is read once it runs, not while it changes.
                ASSERT_TRUE(testsupport::waitUntil(
                    [&] { return uitest::named<QWidget>(sheet, "liveIndicator")->isVisible(); }, 20s));
                // Alone on top: it covers the capture screen, whose own shutter is not to be seen.
                QApplication::processEvents();
                EXPECT_EQ(sheet->geometry(), home.geometry());
                look(sheet, QStringLiteral("preview"));
                // The debug panel opened from its header, with the running stream's log.
                QWidget* debug = uitest::named<QWidget>(sheet, "debugPanel");
                for (QToolButton* header : debug->findChildren<QToolButton*>())
                    if (header->text() == QStringLiteral("Live View Debug"))
                        header->click();
                QApplication::processEvents();
                look(sheet, QStringLiteral("debug"));
            }},
    };
}

TEST_P(HomeScreenReadingTest, ReadsAndIsReachableInEveryTheme)
{
    uitest::ScreenLook look(QString::fromLatin1(GetParam().name));
    GetParam().walk(*this, look);
    look.expectReadable();
}

INSTANTIATE_TEST_SUITE_P(Screens, HomeScreenReadingTest, ::testing::ValuesIn(homeScreens()),
    [](const ::testing::TestParamInfo<HomeScreen>& info) { return std::string(info.param.name); });

} // namespace
