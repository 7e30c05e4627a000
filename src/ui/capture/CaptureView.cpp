/*
 * Puts the capture workflow on screen: a stack whose current screen follows the flow's step, with
 * at most one sheet and one alert from the workflow over it. The screens' signals go to the
 * workflow and its controllers, and the workflow's change signals come back to the show and sync
 * methods, which read its facts afresh. Sheets and alerts share one path: the workflow names the
 * dialog it wants, DialogSlot opens or closes to match, and a dialog that ends by itself is
 * reported back before the next one is looked for.
 */
#include "ui/capture/CaptureView.h"

#include "camera/LiveViewController.h"
#include "camera/TetherStatus.h"
#include "foundation/AppEvents.h"
#include "foundation/DefaultsStore.h"
#include "ptp/PTPCameraManaging.h"
#include "service/LegalPageLoader.h"
#include "service/LoginController.h"
#include "ui/camera/CanonLivePreviewView.h"
#include "ui/capture/BasecodeScreen.h"
#include "ui/capture/CaptureAlerts.h"
#include "ui/capture/CaptureScreen.h"
#include "ui/capture/CaptureTemplatePickerSheet.h"
#include "ui/capture/CapturedPhotoSheet.h"
#include "ui/capture/HandOffLayer.h"
#include "ui/capture/InboxOrphanSheet.h"
#include "ui/capture/OrphanPhotosSheet.h"
#include "ui/compositing/SubjectEditorView.h"
#include "ui/compositing/TemplateCompositingView.h"
#include "ui/detail/PhotoPagesSheet.h"
#include "ui/login/LegalAgreementScreen.h"
#include "ui/login/LoginScreen.h"
#include "ui/login/StartScreen.h"
#include "ui/videocamera/BuiltInCameraSheet.h"
#include "ui/videocamera/ContinuousPhotoPickerView.h"
#include "ui/videocamera/QRScannerSheet.h"
#include "videocamera/VideoCameraSource.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/CaptureWorkflow.h"

#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Turns the view's options into the questions the screen model asks. With no camera, usbCamera
// stays unset. The closure keeps the raw camera and tether pointers, so both must live as long as
// the model may call it.
CaptureScreenModel::Options captureModelOptions(const CaptureView::Options& options)
{
    CaptureScreenModel::Options model;
    model.cameraAvailable = [available = options.cameraAvailable] { return available; };
    if (PTPCameraManaging* camera = options.camera) {
        model.usbCamera = [camera, tether = options.tether]() -> std::optional<UsbCameraState> {
            // Read anew at each call, so the model sees the camera as it is then. Without a tether
            // the session counts as not running, there is no shutter failure, and the hold is the
            // default one.
            return UsbCameraState{camera->connectionState(), camera->cameraName(), tether && tether->isSessionRunning(),
                camera->isDownloading(), camera->isCapturing(), tether ? tether->shutterFailure() : std::nullopt,
                camera->cameraWentAway(), tether ? tether->hostHold() : PhotoLedger::HostHold()};
        };
    }
    return model;
}

/// Shows the dialog the workflow wants now (a sheet or an alert), at most one:
/// a dialog the workflow no longer wants closes without reporting back, and one
/// that closes by itself reports `closed` once. `make` may give none, for a
/// dialog that cannot be shown; `unavailable` then tells the workflow.
template <typename Kind>
struct DialogSlot {
    // The dialog and its kind belong to the view and are held by reference, because the slot
    // itself is a temporary made for one sync. The pointer clears itself when the dialog is
    // deleted.
    QPointer<QDialog>& dialog;
    Kind& shown;
    // Asked again within one sync, since closing a dialog can change the answer.
    std::function<Kind()> wanted;
    std::function<QDialog*(Kind)> make;
    std::function<void(Kind)> closed;
    // May be empty, so it is tested before the call.
    std::function<void(Kind)> unavailable;

    // Brings the open dialog in line with the wanted kind: close the old one, ask again, open the
    // new one. It can be entered again from within itself, when closing a dialog makes the
    // workflow signal a change.
    void sync(QObject* owner) const
    {
        // Nothing to do when the right dialog is open or none is wanted. If the kind still matches
        // but its dialog has been deleted, this goes on and opens a new one.
        if (wanted() == shown && (dialog || shown == Kind::none))
            return;
        if (dialog) {
            // The slot is emptied before the old dialog is rejected, so a nested sync finds it
            // free and does not close the same dialog twice. Disconnecting first keeps finished
            // from reporting a close that the workflow itself asked for.
            QDialog* old = dialog;
            dialog = nullptr;
            shown = Kind::none;
            old->disconnect(owner);
            if (old->isVisible())
                old->reject();
        }
        // Closing may have run workflow code that opened the next dialog already.
        const Kind next = wanted();
        // A dialog here means a nested sync has already opened the next one; making another would
        // put two on screen.
        if (dialog || next == Kind::none)
            return;
        shown = next;
        dialog = make(next);
        // The kind is reset before the workflow is told, so that a sync started by that call
        // begins with an empty slot.
        if (!dialog) {
            shown = Kind::none;
            if (unavailable)
                unavailable(next);
            return;
        }
        // Both values are copied into the handler, as the slot is gone by the time the dialog
        // finishes. The kind is the one this dialog was opened for, whatever the view shows by
        // then.
        QObject::connect(dialog, &QDialog::finished, owner, [closed = closed, next] { closed(next); });
        // open() returns at once, unlike exec(), so sync never waits for the operator.
        dialog->open();
    }
};

} // namespace

// Builds the screens, wires them to the workflow and then shows the state the workflow is already
// in. The initialisers read m_options, since the parameter has been moved from. Defaults given in
// the options win over the workflow's own.
CaptureView::CaptureView(CaptureWorkflow& workflow, Options options, QWidget* parent)
    : QWidget(parent)
    , m_workflow(workflow)
    , m_options(std::move(options))
    , m_stack(new QStackedWidget(this))
    , m_start(new StartScreen(m_stack))
    , m_login(new LoginScreen(workflow.login(), m_options.cameraAvailable, m_stack))
    , m_basecode(new BasecodeScreen(m_stack))
    , m_legal(new LegalAgreementScreen(workflow.legal(), m_stack))
    , m_captureModel(std::make_unique<CaptureScreenModel>(
          workflow, m_options.defaults ? *m_options.defaults : workflow.defaults(), captureModelOptions(m_options)))
    , m_capture(new CaptureScreen(*m_captureModel, m_stack))
    , m_handOff(new HandOffLayer(m_capture))
    , m_sheetKind(CaptureSheet::none)
    , m_alertKind(CaptureAlert::none)
{
    m_capture->setObjectName(QStringLiteral("captureScreen"));
    m_legal->setObjectName(QStringLiteral("legalAgreementScreen"));
    m_basecode->setObjectName(QStringLiteral("basecodeScreen"));
    m_login->setObjectName(QStringLiteral("loginScreen"));
    m_start->setObjectName(QStringLiteral("startScreen"));
    m_stack->setObjectName(QStringLiteral("stack"));
    m_handOff->setObjectName(QStringLiteral("handOffLayer"));
    // The casts give the braced list a single element type; five different pointer types would not
    // compile here.
    for (QWidget* screen : {static_cast<QWidget*>(m_start), static_cast<QWidget*>(m_login),
             static_cast<QWidget*>(m_basecode), static_cast<QWidget*>(m_legal), static_cast<QWidget*>(m_capture)})
        m_stack->addWidget(screen);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_stack);
    if (m_options.banners)
        m_login->hostBanners(m_options.banners); // until the base-code step takes them

    CaptureWorkflow* w = &m_workflow;
    connect(m_start, &StartScreen::startRequested, w, &CaptureWorkflow::start);
    connect(m_legal, &LegalAgreementScreen::agreed, w, &CaptureWorkflow::agreeToTerms);
    connect(m_legal, &LegalAgreementScreen::declined, w, &CaptureWorkflow::declineTerms);
    connect(m_login, &LoginScreen::qrLoginRequested, &w->entries(), &EntriesController::openLoginScanner);

    connect(m_basecode, &BasecodeScreen::basecodeEdited, &w->entries(), &EntriesController::setBasecode);
    connect(m_basecode, &BasecodeScreen::addRequested, &w->entries(), &EntriesController::addToEntryList);
    connect(m_basecode, &BasecodeScreen::submitRequested, &w->entries(), &EntriesController::submitBasecode);
    connect(m_basecode, &BasecodeScreen::scanRequested, &w->entries(), &EntriesController::openBasecodeScanner);
    connect(m_basecode, &BasecodeScreen::removalRequested, &w->entries(), &EntriesController::requestEntryRemoval);
    connect(m_basecode, &BasecodeScreen::removalConfirmed, &w->entries(), &EntriesController::confirmEntryRemoval);
    connect(m_basecode, &BasecodeScreen::removalCancelled, &w->entries(), &EntriesController::cancelEntryRemoval);
    connect(m_basecode, &BasecodeScreen::signOutRequested, w, &CaptureWorkflow::requestSignOut);

    connect(m_capture, &CaptureScreen::takePhotoRequested, &w->camera(), &CaptureCamera::takePhoto);
    connect(m_capture, &CaptureScreen::endSessionRequested, w, &CaptureWorkflow::requestEndSession);
    connect(m_capture, &CaptureScreen::signOutRequested, w, &CaptureWorkflow::requestSignOut);
    connect(m_capture, &CaptureScreen::photoActivated, w, &CaptureWorkflow::inspect);

    connect(w, &CaptureWorkflow::flowStateChanged, this, &CaptureView::showFlow);
    connect(w, &CaptureWorkflow::handOffChanged, this, &CaptureView::showHandOff);
    connect(&w->entries(), &EntriesController::entriesChanged, this, &CaptureView::showBasecode);
    connect(w, &CaptureWorkflow::loginChanged, this, &CaptureView::showBasecode);
    connect(&w->legal(), &LegalPageLoader::changed, this, &CaptureView::showBasecode);
    connect(w, &CaptureWorkflow::sheetsChanged, this, &CaptureView::syncSheet);
    connect(w, &CaptureWorkflow::alertsChanged, this, &CaptureView::syncAlert);
    // The burst can grow while its picker is open. The cast gives null when another sheet or none
    // is open, and the change is then ignored.
    connect(w, &CaptureWorkflow::pipelineChanged, this, [this] {
        if (auto* picker = qobject_cast<ContinuousPhotoPickerView*>(m_sheet.data()))
            picker->setPhotos(m_workflow.pipeline().burstImages());
    });
    // The way back for the template picker: it reports a set, the workflow takes it, and this
    // hands the choice as it now stands to the picker. The connection must stay direct, because
    // Return in the picker checks Continue right after reporting.
    connect(w, &CaptureWorkflow::templateSetChanged, this, [this] {
        if (auto* picker = qobject_cast<CaptureTemplatePickerSheet*>(m_sheet.data()))
            picker->setSelected(m_workflow.login().selectedTemplateSet());
    });
    // The capture screen's camera line follows the camera; the model hears of the workflow's own facts itself.
    if (m_options.camera) {
        connect(m_options.camera, &PTPCameraManaging::connectionChanged, this, &CaptureView::showCapture);
        connect(m_options.camera, &PTPCameraManaging::failuresChanged, this, &CaptureView::showCapture);
        connect(m_options.camera, &PTPCameraManaging::isDownloadingChanged, this, &CaptureView::showCapture);
        connect(m_options.camera, &PTPCameraManaging::capturingChanged, this, &CaptureView::showCapture);
        connect(m_options.camera, &PTPCameraManaging::lastErrorMessageChanged, this, &CaptureView::showCapture);
    }
    if (m_options.tether)
        connect(m_options.tether, &TetherStatus::runningChanged, this, &CaptureView::showCapture);

    // The signals tell of changes from now on, so what already holds is shown once by hand,
    // including a sheet or alert that was raised earlier.
    showFlow();
    syncSheet();
    syncAlert();
}

// Sheets are children of the window and not of this view, so one can outlast it.
CaptureView::~CaptureView()
{
    // Dialogs closing as the view goes report nothing to the workflow.
    if (m_sheet)
        m_sheet->disconnect(this);
    if (m_alert)
        m_alert->disconnect(this);
}

// Switches the stack to the flow's step and then refreshes what the screens show. The order
// matters for the base-code step: its entry field takes the keyboard only when visible, so the
// stack has to switch before showBasecode runs.
void CaptureView::showFlow()
{
    // The banners move before the step shows, so they come on screen with it.
    if (m_options.banners) {
        if (m_workflow.flowState() == CaptureFlowState::login)
            m_login->hostBanners(m_options.banners);
        else if (m_workflow.flowState() == CaptureFlowState::basecode)
            m_basecode->hostBanners(m_options.banners);
    }
    switch (m_workflow.flowState()) {
    case CaptureFlowState::start: m_stack->setCurrentWidget(m_start); break;
    case CaptureFlowState::login: m_stack->setCurrentWidget(m_login); break;
    case CaptureFlowState::basecode: m_stack->setCurrentWidget(m_basecode); break;
    case CaptureFlowState::legalAgreement: m_stack->setCurrentWidget(m_legal); break;
    // Handing off stays on the capture screen; showHandOff below passes its progress to the layer
    // there.
    case CaptureFlowState::capturing:
    case CaptureFlowState::handingOff: m_stack->setCurrentWidget(m_capture); break;
    }
    showBasecode();
    showCapture();
    showHandOff();
}

void CaptureView::showHandOff()
{
    m_handOff->setProgress(
        m_workflow.session().handOffText(), m_workflow.session().handOffPhoto(), m_workflow.session().handOffTotal());
}

// Sends the base-code screen its whole state on each change. The values are given by position, so
// their order must match the fields of that state.
void CaptureView::showBasecode()
{
    const auto& account = m_workflow.login().accountData();
    const CustomerEntries& entries = m_workflow.entries().values();
    m_basecode->setState({entries.isEmailEntry(), m_workflow.entries().multipleEntries(), entries.scanOnlyActive(),
        m_options.cameraAvailable, entries.basecode, entries.entryList, entries.entryIsEmpty(), entries.entryToDelete,
        m_workflow.legal().isLoading(), account ? account->event() : QString(), entries.entryProblem()});
    // A request for focus is used once. While the screen or the field is hidden the flag stays
    // set, and the next call with the field visible honours it; clearing it afterwards keeps later
    // refreshes from pulling the keyboard back.
    if (entries.basecodeFieldFocused && m_basecode->isVisible() && m_basecode->entryField()->isVisible()) {
        m_basecode->entryField()->setFocus();
        m_workflow.entries().setBasecodeFieldFocused(false);
    }
}

void CaptureView::showCapture()
{
    m_captureModel->refreshCamera();
}

// Gives the caller a camera source of its own at each call, from the options' factory when one is
// set and from the platform source otherwise.
std::unique_ptr<VideoCamera> CaptureView::videoCamera() const
{
    return m_options.videoCamera ? m_options.videoCamera() : VideoCameraSource::create();
}

// A sheet that cannot be made is reported as dismissed. Otherwise the workflow would go on wanting
// it, and no later sheet could take its place.
void CaptureView::syncSheet()
{
    DialogSlot<CaptureSheet>{m_sheet, m_sheetKind, [this] { return m_workflow.navigation().currentSheet(); },
        [this](CaptureSheet sheet) { return makeSheet(sheet); }, [this](CaptureSheet sheet) { sheetClosed(sheet); },
        [this](CaptureSheet sheet) { m_workflow.sheetDismissed(sheet); }}
        .sync(this);
}

// Runs when a sheet finishes by itself. The slot is emptied first, because dismissing can make the
// workflow signal and so sync again.
void CaptureView::sheetClosed(CaptureSheet sheet)
{
    m_sheet = nullptr;
    m_sheetKind = CaptureSheet::none;
    // An action in the sheet may already have lowered it in the workflow; then there is nothing
    // left to dismiss.
    if (m_workflow.navigation().isSheetRaised(sheet))
        m_workflow.sheetDismissed(sheet);
    // The next sheet opens once this one is gone.
    QTimer::singleShot(0, this, &CaptureView::syncSheet);
}

// Builds the dialog for a kind and wires its results to the workflow, or gives null when what it
// needs is absent. Sheets are made on the window, so they cover more than this view. Those that
// delete themselves on close also clear m_sheet by that.
QDialog* CaptureView::makeSheet(CaptureSheet sheet)
{
    CaptureWorkflow* w = &m_workflow;
    switch (sheet) {
    case CaptureSheet::none: return nullptr;
    case CaptureSheet::camera: {
        auto* dialog = new BuiltInCameraSheet(videoCamera(),
            m_options.defaults ? *m_options.defaults : DefaultsStore::shared(), QImage(), QImage(), window());
        // The overlays are decoded on a worker: shown when they are there, never waited for.
        const auto overlay = [w, dialog] {
            const auto& overlays = w->overlays().liveOverlays();
            // The landscape picture is used when there is one and the frame otherwise; with no
            // overlays, both arguments are null images.
            dialog->setOverlays(
                overlays ? (overlays->landscape.isNull() ? overlays->frame : overlays->landscape) : QImage(),
                overlays ? overlays->portrait : QImage());
        };
        overlay();
        // The dialog is the context object, so the connection ends with it and the captured
        // pointer is not used after that.
        connect(w, &CaptureWorkflow::liveOverlaysChanged, dialog, overlay);
        connect(dialog, &BuiltInCameraSheet::photoCaptured, &w->pipeline(), &CapturePipeline::handleCapturedImage);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::templatePicker: {
        auto* dialog = new CaptureTemplatePickerSheet(m_workflow.camera().templateSets(),
            m_workflow.login().selectedTemplateSet(), &CaptureCamera::templatePreview, window());
        connect(dialog, &CaptureTemplatePickerSheet::templateSetChosen, w,
            [w](const TemplateSet& set) { w->camera().selectTemplateSet(set); });
        connect(dialog, &CaptureTemplatePickerSheet::continued, &w->camera(), &CaptureCamera::continueTemplatePicker);
        // Places the keyboard on the set used last without choosing it, so Return there repeats
        // the choice.
        if (const auto& last = w->camera().lastChosenSet())
            dialog->startKeyboardAt(*last);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::livePreview: {
        if (!m_options.liveView)
            return nullptr;
        auto* dialog = new CanonLivePreviewView(m_options.liveView(), QImage(), QImage(), window());
        const auto overlay = [w, dialog] {
            const auto& overlays = w->overlays().liveOverlays();
            dialog->setOverlays(overlays ? overlays->landscape : QImage(), overlays ? overlays->portrait : QImage());
        };
        overlay();
        connect(w, &CaptureWorkflow::liveOverlaysChanged, dialog, overlay);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::burstPicker: {
        auto* dialog = new ContinuousPhotoPickerView(m_workflow.pipeline().burstImages(), window());
        // The picker is asked which photo was selected, and no selection leaves the burst as it
        // is.
        connect(dialog, &ContinuousPhotoPickerView::photoSelected, w, [w, dialog] {
            if (const auto index = dialog->selectedIndex())
                w->pipeline().selectBurstPhoto(*index);
        });
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::compositing: {
        // The view works on the pipeline's controller by reference, so without a controller there
        // is nothing to open.
        CompositingController* controller = m_workflow.pipeline().compositing();
        if (!controller)
            return nullptr;
        auto* dialog = new TemplateCompositingView(*controller, window());
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::inspector: {
        // The index is read once, at opening. Without one the sheet is not made, and the workflow
        // hears that it was dismissed.
        const auto index = m_workflow.inspectedIndex();
        if (!index)
            return nullptr;
        auto* inspector
            = new CapturedPhotoInspectorSheet(m_workflow.capturedPhotos(), *index, m_workflow.pictures(), window());
        return inspector->sheet();
    }
    case CaptureSheet::sessionCleanup: {
        // With nobody signed in, the account and location code are those of default credentials.
        const LoginQRParser::Credentials signedIn
            = m_workflow.login().signedIn().value_or(LoginQRParser::Credentials{});
        // Whose photos they are, session by session: the first action sends each under its own code.
        auto* dialog = new OrphanPhotosSheet(m_workflow.leftovers().orphanPhotos(),
            m_workflow.entries().values().basecode, signedIn.account, signedIn.locationCode,
            m_workflow.leftovers().orphanGroups(), m_workflow.pictures(), window());
        connect(dialog, &OrphanPhotosSheet::moveToUploadRequested, &w->leftovers(),
            &LeftoversController::moveOrphansToUpload);
        connect(dialog, &OrphanPhotosSheet::renameRequested, &w->leftovers(), &LeftoversController::reassignOrphans);
        connect(dialog, &OrphanPhotosSheet::deleteRequested, &w->leftovers(), &LeftoversController::deleteOrphans);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::inboxCleanup: {
        auto* dialog = new InboxOrphanSheet(m_workflow.leftovers().inboxOrphanURLs(),
            m_workflow.entries().values().basecode, m_workflow.pictures(), window());
        connect(dialog, &InboxOrphanSheet::assignRequested, &w->leftovers(), &LeftoversController::adoptInboxOrphans);
        connect(dialog, &InboxOrphanSheet::deleteRequested, &w->leftovers(), &LeftoversController::deleteInboxOrphans);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    case CaptureSheet::basecodeScanner:
    case CaptureSheet::loginScanner: {
        // The workflow asked for camera access before raising the scanner.
        auto* dialog = new QRScannerSheet(videoCamera(), window(), QRScannerSheet::alreadyGranted());
        // A base code goes to the entries at once, while the sheet may still be open.
        if (sheet == CaptureSheet::basecodeScanner)
            connect(dialog, &QRScannerSheet::codeScanned, &w->entries(), &EntriesController::scannedCode);
        else
            // Queued, so the scanner has closed before a failure's alert opens.
            connect(
                dialog, &QRScannerSheet::codeScanned, w,
                [w](const QString& text) { w->login().loginWithScannedCode(text); }, Qt::QueuedConnection);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        return dialog;
    }
    }
    return nullptr;
}

// Alerts use the same slot as sheets but have their own pointer and kind, so the two are tracked
// apart. No handler is given for an alert that cannot be made.
void CaptureView::syncAlert()
{
    DialogSlot<CaptureAlert>{m_alert, m_alertKind, [this] { return m_workflow.navigation().currentAlert(); },
        [this](CaptureAlert alert) { return makeAlert(alert); }, [this](CaptureAlert alert) { alertClosed(alert); }, {}}
        .sync(this);
    // A newer login link replaces the question: it must name the account that "Log In" logs in to.
    if (auto* box = qobject_cast<QMessageBox*>(m_alert.data()); box && m_alertKind == CaptureAlert::linkLogin) {
        const AlertTexts texts = m_workflow.alertTexts(CaptureAlert::linkLogin);
        box->setWindowTitle(texts.title);
        box->setText(texts.title);
        box->setInformativeText(texts.message);
    }
}

// The alerts' counterpart of sheetClosed: empty the slot, dismiss what is still raised, and look
// for the next alert from the event loop, once this dialog's own signal handling is over.
void CaptureView::alertClosed(CaptureAlert alert)
{
    m_alert = nullptr;
    m_alertKind = CaptureAlert::none;
    if (m_workflow.navigation().isAlertRaised(alert))
        m_workflow.alertDismissed(alert);
    QTimer::singleShot(0, this, &CaptureView::syncAlert);
}

// Builds the dialog for an alert with its texts as they stand at opening. Answers go to the
// workflow; the closing itself is reported through alertClosed.
QDialog* CaptureView::makeAlert(CaptureAlert alert)
{
    CaptureWorkflow* w = &m_workflow;
    const AlertTexts texts = m_workflow.alertTexts(alert);
    switch (alert) {
    case CaptureAlert::none: return nullptr;
    case CaptureAlert::reassign: {
        auto* prompt
            = new TextPromptAlert({texts.title, texts.message, texts.placeholder, QStringLiteral("Reassign")}, this);
        // Typed text goes to the workflow and is read back, so the field shows the value that will
        // be used, and the button follows the workflow's own rule.
        connect(prompt, &TextPromptAlert::edited, w, [w, prompt](const QString& text) {
            w->selection().setRenameBasecode(text);
            prompt->setText(w->selection().renameBasecode());
            prompt->setAcceptEnabled(w->selection().canReassign());
        });
        connect(prompt, &TextPromptAlert::submitted, &w->selection(), &SelectionController::renameSelected);
        // Set once by hand, because edited has not fired yet when the prompt opens.
        prompt->setAcceptEnabled(m_workflow.selection().canReassign());
        return prompt;
    }
    case CaptureAlert::endSessionPrompt: {
        auto* prompt
            = new TextPromptAlert({texts.title, texts.message, texts.placeholder, QStringLiteral("Submit")}, this);
        // The same round trip as for reassigning, with the end-session code held by the entries.
        connect(prompt, &TextPromptAlert::edited, w, [w, prompt](const QString& text) {
            w->entries().setEndSessionCode(text);
            prompt->setText(w->entries().values().endSessionCode);
            prompt->setAcceptEnabled(w->entries().canSubmitEndSessionCode());
        });
        connect(prompt, &TextPromptAlert::submitted, &w->entries(), &EntriesController::submitEndSessionCode);
        prompt->setAcceptEnabled(m_workflow.entries().canSubmitEndSessionCode());
        return prompt;
    }
    case CaptureAlert::signOutConfirmation:
        return CaptureAlerts::confirmation(
            texts.title, texts.message, QStringLiteral("Sign Out"), [w] { w->confirmSignOut(); }, this);
    // Return cancels here, so a stray key press does not end the session.
    case CaptureAlert::endSessionConfirmation:
        return CaptureAlerts::confirmation(
            texts.title, texts.message, QStringLiteral("End Session"), [w] { w->endSession(); }, this,
            /*cancelIsDefault=*/true);
    case CaptureAlert::linkLogin:
        // Return cancels: a link may come from any web page.
        return CaptureAlerts::confirmation(
            texts.title, texts.message, QStringLiteral("Log In"), [w] { w->acceptOfferedLogin(); }, this,
            /*cancelIsDefault=*/true);
    // These only inform, so they share one form and differ in their texts.
    case CaptureAlert::cameraAccess:
    case CaptureAlert::sessionEndFailure:
    case CaptureAlert::photosNotStored:
    case CaptureAlert::photosNotDownloaded:
    case CaptureAlert::loginCodeRefused: return CaptureAlerts::notice(texts.title, texts.message, this);
    }
    return nullptr;
}

// Tells the workflow that its view is on screen, after the base class has handled the event;
// hideEvent takes it back.
void CaptureView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_workflow.setViewVisible(true);
}

void CaptureView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    m_workflow.setViewVisible(false);
}

// The open sheet, or null when there is none.
QDialog* CaptureView::sheet() const
{
    return m_sheet;
}

QDialog* CaptureView::alert() const
{
    return m_alert;
}
