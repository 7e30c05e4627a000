/*
 * Steers the capture screen from login through code entry and terms to the session, and handles
 * the sheets, alerts and photo selection around it. Its parts, such as the entries, session,
 * selection, pipeline, camera and storer, get callbacks into this object and reach one another
 * through it. Steps, sheets and alerts are kept in the navigation object, and the signals for them
 * go out from here after the state has been set. Reassigning photos and asking for camera
 * permission run on worker queues and resume here with their results. The photo list is shared by
 * these paths, so results that arrive late are matched by photo identifier.
 */
#include "workflow/CaptureWorkflow.h"

#include "foundation/Log.h"

#include "camera/CanonCameraManager.h"
#include "foundation/AppSettings.h"
#include "foundation/Blanks.h"
#include "foundation/DefaultsStore.h"
#include "foundation/MUIDGenerator.h"
#include "foundation/PlatformImage.h"
#include "foundation/ThumbnailStore.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/JobQueue.h"
#include "service/DeepLinkManager.h"
#include "service/LegalPageLoader.h"
#include "service/LoginController.h"
#include "upload/DestinationRegistry.h"
#include "workflow/CaptureTexts.h"

#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>

// A file that cannot be opened gives no picture. The thumbnail store receives this as a plain
// function, so it can use no state of a workflow object.
std::optional<QImage> CaptureWorkflow::decodePicture(const QString& path, int maxSide)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return PlatformImage::atMost(file.readAll(), maxSide);
}

// The callbacks reach members that the constructor body assigns later, such as m_login and
// m_legal, so those that use them must not run before then. The class must declare the job queues
// ahead of m_overlays and m_storer, which are handed them here, because members are initialised in
// the order of declaration.
CaptureWorkflow::CaptureWorkflow(Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_deps(std::move(dependencies))
    , m_store(m_deps.store ? *m_deps.store : CaptureSessionStore::standard())
    , m_entries({.settings = [this] { return entrySettings(); },
          .termsLoading = [this] { return m_legal->isLoading(); },
          .newIdentifier =
              [this] {
                  return MUIDGenerator::stripped(
                      MUIDGenerator::generate(defaults(), MUIDGenerator::secondsSinceReferenceDate()));
              },
          .start = [this] { loadLegalAndContinue(); },
          .openScanner =
              [this](CaptureSheet scanner) {
                  // The scanner sheet is raised from the permission callback, so a refusal brings
                  // up the camera access alert and no scanner.
                  m_scope.spawn(askCameraPermission([this, scanner] { setSheet(scanner, true); }));
              },
          .endSessionCodeEdited = [this] { emit alertsChanged(); },
          .endSessionCodeSubmitted =
              [this] {
                  setAlert(CaptureAlert::endSessionPrompt, false);
                  finishSession();
              },
          .loginCodeRefused = [this] { setAlert(CaptureAlert::loginCodeRefused, true); }})
    , m_session({.onTheirWay =
                     [this](const CaptureTag& tag) {
                         // Two separate numbers for one session: shots the camera has still to
                         // deliver, and photos queued in the storer. Two pending shots and one
                         // queued photo give {2, 1}; without a camera the first number is 0.
                         return SessionController::OnTheirWay{
                             m_deps.camera ? m_deps.camera->tether().pendingShots(tag.session) : 0,
                             m_storer.queuedFor(tag.session)};
                     },
          .cameraWait = m_deps.cameraWait,
          .now = {}})
    , m_selection({.arriving = [this](const QUuid& id) { return m_arriving.contains(id); },
          .reassignAlert = [this](bool raised) { setAlert(CaptureAlert::reassign, raised); },
          .renameCodeEdited = [this] { emit alertsChanged(); },
          .reassign = [this](const QSet<QUuid>& ids, const QString& code) { renameSelected(ids, code); },
          .remove = [this](const QSet<QUuid>& ids) { return removeSelected(ids); },
          .keep = [this](const QSet<QUuid>& ids) { return keepSelected(ids); }})
    , m_leftovers({.moveToUpload =
                       [this](std::vector<CapturedPhoto> orphans) {
                           // The sheet closes at the click; the copies run on the worker and what stays
                           // behind is said then.
                           if (!orphans.empty())
                               m_scope.spawn(moveOrphanList(std::move(orphans)));
                       },
          .reassign =
              [this](std::vector<CapturedPhoto> orphans) {
                  // In an e-mail session the code is the session's identifier and the address goes under "email".
                  m_scope.spawn(reassignOrphanList(
                      std::move(orphans), m_entries.values().photoCode(), m_entries.values().photoEmail()));
              },
          .remove = [this](std::vector<CapturedPhoto> orphans) { removeOrphans(orphans); },
          .adopt =
              [this](QStringList files) {
                  // Files are adopted only while the PTP camera is the chosen source and a camera
                  // object exists; otherwise the request ends here without a message.
                  if (cameraSource() == CameraSource::ptpCamera && m_deps.camera && !files.isEmpty())
                      m_scope.spawn(adopt(std::move(files)));
              },
          .removeDownloads = [this](QStringList files) { removeDownloads(files); }})
    , m_pipeline({.open = [this](const PendingComposite& composite) { return openCompositing(composite); },
          .choice = [this] { return routeChoice(); },
          .shotTag = [this] { return m_tagging.shotTag(); },
          .store = [this](Storing storing, StoreDone done) { store(std::move(storing), std::move(done)); },
          .discard = [this](const QString& scratch) { discardScratch(scratch); },
          .raisePicker = [this] { setSheet(CaptureSheet::burstPicker, true); },
          .closePicker = [this] { sheetDismissed(CaptureSheet::burstPicker); }})
    , m_camera({.defaults = &defaults(),
          .camera = m_deps.camera,
          .arrivalPictureSide = kThumbnailSide,
          .account = [this] { return cameraAccount(); },
          .choose = [this](const std::optional<TemplateSet>& set) { m_login->setSelectedTemplateSet(set); },
          .handingOff = [this] { return m_session.isHandingOff(); },
          .capturing = [this] { return flowState() == CaptureFlowState::capturing; },
          .raise = [this](CaptureSheet sheet) { setSheet(sheet, true); },
          .dismiss = [this](CaptureSheet sheet) { sheetDismissed(sheet); },
          .openAfterPicker = [this] { m_navigation.openCameraAfterPicker(); },
          .askPermission
          = [this](std::function<void()> granted) { m_scope.spawn(askCameraPermission(std::move(granted))); },
          .showOverlays = [this](const QString& subfolder) { m_overlays.choose(subfolder); }})
    , m_background(std::make_unique<BackgroundJobs>(1))
    , m_decoding(std::make_unique<BackgroundJobs>(2))
    , m_files(std::make_unique<BackgroundJobs>(1))
    , m_overlays(*m_decoding, kPreviewSide)
    , m_storer({.store = m_store,
          .files = m_files.get(),
          .keptFolder = m_deps.keptFolder,
          .filer = [this] { return leftoverFiler(); },
          .decided = [this] { return m_tagging.decided(); },
          .retried = [this](const auto& stored) { retried(stored); }})
    , m_pictures(new ThumbnailStore(*m_decoding, &decodePicture, kThumbnailSide, kPictureBytes, this))
{
    {
        // A hand-off the program's death cut short is settled before any queue runs, on the
        // file worker (first in its order, so before any session is read).
        const SessionHandOff settling = sessionHandOff();
        // The job takes a copy, because the local variable ends with this block and the worker may
        // run later.
        m_files->submit([settling] { settling.settleInterruptedHandOffs(); });
    }

    // An object passed in is borrowed, and only a missing one is created and owned here. Both
    // pointers must be set before the connections below, and the accessors further down use them
    // without a null check.
    if (!m_deps.login)
        m_ownLogin = std::make_unique<LoginController>(defaults());
    m_login = m_deps.login ? m_deps.login : m_ownLogin.get();
    if (!m_deps.legal)
        m_ownLegal = std::make_unique<LegalPageLoader>();
    m_legal = m_deps.legal ? m_deps.legal : m_ownLegal.get();

    connect(&m_pipeline, &CapturePipeline::changed, this, [this] { emit pipelineChanged(); });
    connect(&m_pipeline, &CapturePipeline::screenChanged, this, [this] { emit sheetsChanged(); });
    connect(&m_camera, &CaptureCamera::templateSetChanged, this, [this] { emit templateSetChanged(); });
    connect(&m_overlays, &LiveOverlayCache::changed, this, [this] { emit liveOverlaysChanged(); });
    connect(&m_storer, &PhotoStorer::notStored, this, [this] { setAlert(CaptureAlert::photosNotStored, true); });
    connect(&m_storer, &PhotoStorer::changed, this, [this] {
        // Nothing left to say once every photo is stored and any lost one was read.
        if (m_storer.notStoredText().isEmpty())
            setAlert(CaptureAlert::photosNotStored, false);
        // The storer's queue is one of the two numbers given to the session as on their way, so a
        // change in it can change the wait as well.
        emit cameraWaitChanged();
    });
    connect(&m_session, &SessionController::handOffChanged, this, [this] {
        // A link's question is held back during a hand-off, so it has to be put again when the
        // hand-off state changes.
        askAboutOfferedLogin();
        emit handOffChanged();
    });
    connect(&m_session, &SessionController::cameraWaitChanged, this, [this] { emit cameraWaitChanged(); });
    connect(m_login, &LoginController::stateChanged, this, [this] {
        // The account and its chosen set decide whether the camera's photos are decoded as they come.
        m_camera.askForArrivalDecodes();
        emit loginChanged();
        m_entries.settingsChanged(); // deferred entry follows the account
    });
    connect(m_login, &LoginController::loginSucceeded, this, &CaptureWorkflow::loginSucceeded);
    connect(m_legal, &LegalPageLoader::changed, this, &CaptureWorkflow::loginChanged);
    // Settings can be written from other screens, so the workflow listens to the store itself. A
    // new camera source is announced before the PTP session is brought in line with it; the four
    // entry keys make the entries look at their settings again, and other keys are passed over
    // here.
    connect(&defaults(), &DefaultsStore::valueChanged, this, [this](const QString& key) {
        if (key == SettingsKeys::cameraSource.view()) {
            emit cameraSourceChanged(cameraSource());
            m_camera.syncPTPSession();
        } else if (key == SettingsKeys::entryType.view() || key == SettingsKeys::multipleEntries.view()
            || key == SettingsKeys::scanOnly.view() || key == SettingsKeys::promptEmailAtEnd.view()) {
            m_entries.settingsChanged();
        }
    });
    if (m_deps.camera) {
        m_lastSavedPhotoCount = m_deps.camera->savedPhotoCount();
        connect(m_deps.camera, &PTPCameraManaging::capturedPhotosChanged, this, &CaptureWorkflow::savedPhotosChanged);
        connect(m_deps.camera, &PTPCameraManaging::lostPhotosChanged, this, &CaptureWorkflow::lostPhotosChanged);
    }
    if (m_deps.deepLinks) {
        // A login object passed in can outlive this workflow. The callbacks therefore hold a
        // QPointer, which turns null when the workflow is destroyed, and do nothing in that case.
        m_login->followDeepLinks(*m_deps.deepLinks,
            {.enterLoginStep =
                    [self = QPointer(this)] {
                        // A link may bring up the login step only from start or login. At the
                        // basecode step, for example, the answer is false and the flow stays where
                        // it is.
                        if (!self
                            || (self->m_navigation.step() != CaptureFlowState::start
                                && self->m_navigation.step() != CaptureFlowState::login))
                            return false;
                        self->setFlowState(CaptureFlowState::login);
                        return true;
                    },
                .offer =
                    [self = QPointer(this)](const LoginQRParser::Credentials& credentials) {
                        if (self)
                            self->offerLogin(credentials);
                    }});
    }
}

CaptureWorkflow::~CaptureWorkflow()
{
    // The compositing screen's results must not reach a half-destroyed workflow.
    if (CompositingController* screen = m_pipeline.compositing())
        screen->disconnect(&m_pipeline);
    // The work under way finishes first: each job posts its result to an object still here.
    m_files.reset();
    // The decoding queue ends before m_pictures, the store it decodes for, is deleted. Deleting
    // that child by hand also takes it off this object's list of children, so QObject's destructor
    // does not delete it a second time.
    m_decoding.reset();
    delete m_pictures;
}

// The shared store stands in when none was passed in. Code in this class must go through this
// method, or it would bypass a store that was supplied. The constructor's initialisers call it
// too, so m_deps has to be initialised first.
DefaultsStore& CaptureWorkflow::defaults() const
{
    return m_deps.defaults ? *m_deps.defaults : DefaultsStore::shared();
}

EntrySettings CaptureWorkflow::entrySettings() const
{
    // The factory values are handed to each read as the fallback, so a setting that was never
    // stored does not depend on the initial values in EntrySettings.
    const AppSettings factory = AppSettings::factoryDefaults();
    EntrySettings s;
    const DefaultsStore& d = defaults();
    s.entryType = d.get(SettingsKeys::entryType, factory.entryType);
    s.multipleEntries = d.get(SettingsKeys::multipleEntries, factory.multipleEntries);
    s.scanOnly = d.get(SettingsKeys::scanOnly, factory.scanOnly);
    s.promptEmailAtEnd = d.get(SettingsKeys::promptEmailAtEnd, factory.promptEmailAtEnd);
    // A null m_login counts as no account. The two branches differ in kind, so the expression
    // yields a temporary copy, which the const reference keeps alive to the end of the method.
    const auto& account = m_login ? m_login->accountData() : std::optional<AccountData>();
    // Takes an account, its compositing switch and at least one template; with the switch on but
    // no templates the result is false.
    s.accountCompositesOnTemplates = account && account->useTemplateCompositing() && account->hasTemplates();
    return s;
}

// ---- Flow ----------------------------------------------------------------

void CaptureWorkflow::setFlowState(CaptureFlowState state)
{
    // The step is stored before it is announced, so a listener that asks for the state during the
    // signal finds the new one.
    m_navigation.setStep(state);
    announceFlow();
}

void CaptureWorkflow::announceFlow()
{
    const CaptureFlowState state = flowState();
    // The navigation decides whether this state is to be announced. If it says no, no signal goes
    // out and the PTP session is left alone; otherwise listeners hear of the state before the
    // session is synchronised.
    if (!m_navigation.announce(state))
        return;
    emit flowStateChanged(state);
    m_camera.syncPTPSession();
}

void CaptureWorkflow::start()
{
    // Acts only at the first step, so a repeated call later in the flow does not throw the
    // operator back to login.
    if (m_navigation.step() == CaptureFlowState::start)
        setFlowState(CaptureFlowState::login);
}

void CaptureWorkflow::setViewVisible(bool visible)
{
    // Stored before the synchronisation, so that anything consulting the visibility during it
    // finds the new value.
    m_viewVisible = visible;
    m_camera.syncPTPSession();
}

// ---- Login and terms --------------------------------------------------------

const std::optional<AccountData>& CaptureWorkflow::accountData() const
{
    return m_login->accountData();
}

// Never the login fields: they are the operator's (or a link's) to edit, and only a login that
// succeeds makes them the account the photos go to.
QString CaptureWorkflow::accountName() const
{
    const auto& signedIn = m_login->signedIn();
    return signedIn ? signedIn->account : QString();
}

QString CaptureWorkflow::locationCode() const
{
    const auto& signedIn = m_login->signedIn();
    return signedIn ? signedIn->locationCode : QString();
}

void CaptureWorkflow::loginSucceeded()
{
    // The login may have brought new template images: decoded afresh when a set is chosen or a preview opens.
    m_overlays.forget();
    // And another account answer: its terms page is fetched again for its first customer.
    m_legal->forget();
    // With entries before the session the flow stops at the code step, and the session begins
    // later from there, through loadLegalAndContinue().
    if (!m_entries.values().isDeferredEntry()) {
        setFlowState(CaptureFlowState::basecode);
        return;
    }
    // No entries before the session: it runs under a fresh identifier until its end names the customer.
    m_entries.beginDeferred();
    // The picker does not hold up the session: startCaptureSession() follows in the same call,
    // whether or not a set has been chosen.
    if (!selectedTemplateSet())
        setSheet(CaptureSheet::templatePicker, true);
    startCaptureSession();
}

void CaptureWorkflow::loadLegalAndContinue()
{
    const auto& account = accountData();
    // The terms step is shown when load() accepts the account's address. With no account, or when
    // load() returns false, the session starts at once and no agreement is asked for.
    if (account && m_legal->load(account->appDataURL())) {
        setFlowState(CaptureFlowState::legalAgreement);
        return;
    }
    startCaptureSession();
}

void CaptureWorkflow::agreeToTerms()
{
    // Both conditions are checked at the moment of the click: one that comes after the step has
    // changed, or before the page allows agreement, does nothing.
    if (m_navigation.step() == CaptureFlowState::legalAgreement && m_legal->canAgree())
        startCaptureSession();
}

void CaptureWorkflow::declineTerms()
{
    // Leads back to code entry without resetting the entries here; outside the terms step it does
    // nothing.
    if (m_navigation.step() == CaptureFlowState::legalAgreement)
        setFlowState(CaptureFlowState::basecode);
}

// ---- Selection -----------------------------------------------------------------

Co::Task<> CaptureWorkflow::reassignSelected(QList<QUuid> ids, QString code)
{
    // Identifiers and code are taken by value, because this coroutine goes on after its caller has
    // returned. The photos are copied for the same reason: the list may change during the wait.
    std::vector<CapturedPhoto> photos = photosOf(QSet<QUuid>(ids.cbegin(), ids.cend()));
    // Marked before the wait, so that renameSelected() passes these photos over if another rename
    // is asked for while the worker is busy. Each mark is removed below, for failures as well.
    for (const CapturedPhoto& photo : photos)
        m_working.insert(photo.id);
    // A sidecar that cannot be read is rebuilt for this session's customer, not left holding only a code.
    const CaptureSessionStore::SidecarFallback fallback{accountName(), locationCode(), m_entries.values().photoEmail()};
    // The job works on its own copies of the store, photos, code and fallback, so the worker never
    // reads the live photo list.
    const auto work = [store = m_store, photos, code, fallback] {
        std::vector<std::optional<CapturedPhoto>> renamed;
        for (const CapturedPhoto& photo : photos)
            renamed.push_back(store.reassign(photo, code, fallback));
        return renamed;
    };
    // The result has one entry for each photo, in the same order, and an empty entry stands for a
    // failed rename. The loop below depends on this pairing by index.
    const std::vector<std::optional<CapturedPhoto>> renamed = co_await Co::runOn(*m_files, this, work);
    int failed = 0;
    // If the second of three photos fails, failed becomes 1, the first and third are replaced in
    // the list, and the second keeps its old entry.
    for (std::size_t i = 0; i < photos.size(); ++i) {
        m_working.remove(photos[i].id);
        if (!renamed[i]) {
            ++failed;
            continue;
        }
        // Looked up by identifier, not by position, since the list may have been sorted or
        // shortened during the wait. A photo no longer listed finds no match and is not put back.
        for (CapturedPhoto& photo : m_capturedPhotos) {
            if (photo.id == photos[i].id)
                photo = *renamed[i];
        }
    }
    sortPhotosNewestFirst();
    emit photosChanged();
    // Reported after photosChanged(), when the list already shows the photos that did move.
    if (failed > 0)
        m_selection.reportFailure(countedPhotos(failed)
            + QStringLiteral(" could not be reassigned: the sidecar could not be written. They keep their code."));
}

bool CaptureWorkflow::isBusy() const
{
    // The file queue's count covers whatever job was submitted to it, so a running rename makes
    // the workflow busy even when no session is being handed off.
    return m_files->inFlight() > 0 || m_session.isHandingOff();
}

int CaptureWorkflow::removeSelected(const QSet<QUuid>& ids)
{
    // A photo leaves the list only if the store removed it. Of three selected photos with one
    // failure, two go, one stays listed and the result is 1.
    int failed = 0;
    // The predicate deletes files as it goes. That works because erase_if applies it exactly once
    // to each element, so no photo is removed or counted twice.
    std::erase_if(m_capturedPhotos, [&](const CapturedPhoto& photo) {
        if (!ids.contains(photo.id))
            return false;
        if (m_store.remove(photo))
            return true;
        ++failed;
        return false;
    });
    // The inspected index is a position, and erasing shifts positions: with index 3 open and photo
    // 1 removed, 3 would now mean the photo that used to be fourth.
    m_inspectedIndex.reset();
    emit photosChanged();
    return failed;
}

void CaptureWorkflow::renameSelected(const QSet<QUuid>& ids, const QString& code)
{
    // Photos still held by an earlier job are left out, so two renames never work on the same
    // photo at once. If none remain, no task is started and no message appears.
    QList<QUuid> free;
    for (const CapturedPhoto& photo : photosOf(ids)) {
        if (!m_working.contains(photo.id))
            free.append(photo.id);
    }
    if (!free.isEmpty())
        m_scope.spawn(reassignSelected(std::move(free), code));
}

QString CaptureWorkflow::countedPhotos(int count)
{
    return CaptureTexts::countedPhotos(count);
}

// ---- Inspector -------------------------------------------------------------------

void CaptureWorkflow::inspect(int index)
{
    // Positions run from 0 to size - 1, so an empty list accepts none. The size is converted to
    // int to keep the comparison signed.
    if (index < 0 || index >= int(m_capturedPhotos.size()))
        return;
    m_inspectedIndex = index;
    emit sheetsChanged();
}

// ---- Template sets -------------------------------------------------------------------

const std::optional<TemplateSet>& CaptureWorkflow::selectedTemplateSet() const
{
    return m_login->selectedTemplateSet();
}

CaptureCamera::Account CaptureWorkflow::cameraAccount() const
{
    const auto& account = accountData();
    CaptureCamera::Account facts;
    // The account's compositing switch alone decides here, whereas entrySettings() also requires
    // templates. Without an account the answer is false and the list of sets is empty.
    facts.composites = account && account->useTemplateCompositing();
    facts.sets = account ? account->templateSets : QList<TemplateSet>();
    facts.chosen = selectedTemplateSet();
    return facts;
}

// ---- Sheets ----------------------------------------------------------------------------

void CaptureWorkflow::setSheet(CaptureSheet sheet, bool raised)
{
    if (m_navigation.setSheet(sheet, raised))
        emit sheetsChanged();
}

void CaptureWorkflow::sheetDismissed(CaptureSheet sheet)
{
    // A sheet the workflow closed itself has had its dismissal already.
    if (!m_navigation.isSheetRaised(sheet))
        return;
    // Read before the sheet is lowered, so the decision below rests on the state at the moment of
    // dismissal.
    const bool openCamera = m_navigation.pendingCameraOpen();
    setSheet(sheet, false);
    switch (sheet) {
    case CaptureSheet::templatePicker:
        if (openCamera)
            m_camera.openCamera();
        break;
    case CaptureSheet::camera:
    // A photo may be waiting for compositing behind these sheets; with one of them closed, the
    // pipeline gets its chance to present that screen.
    case CaptureSheet::livePreview: m_pipeline.presentCompositingIfNeeded(); break;
    case CaptureSheet::burstPicker: m_pipeline.handleContinuousPickerDismiss(); break;
    case CaptureSheet::inspector:
        // setSheet() may already have signalled while the index was still set, so the signal goes
        // out again once it is cleared.
        m_inspectedIndex.reset();
        emit sheetsChanged();
        break;
    case CaptureSheet::sessionCleanup:
        // A session without entries before it may still lack a template set; the picker is raised
        // now that the cleanup sheet is down. The inbox check follows in either case.
        if (m_entries.values().isDeferredEntry() && !selectedTemplateSet())
            setSheet(CaptureSheet::templatePicker, true);
        checkInboxOrphans();
        break;
    case CaptureSheet::compositing:
        // Closing the screen without a result is "Don't Save": the photo is not stored.
        if (CompositingController* screen = m_pipeline.compositing())
            screen->decline();
        break;
    default: break;
    }
}

Co::Task<> CaptureWorkflow::askCameraPermission(std::function<void()> granted)
{
    // The request function is copied into the job, because it runs on the background worker.
    // Without one, the default camera request is used.
    const auto ask = [request = m_deps.cameraPermission] { return request ? request() : CameraPermission::request(); };
    const CameraPermission::Result result = co_await Co::runOn(*m_background, this, ask);
    // The callback was taken by value and so is still there after the wait. It runs on a grant
    // alone; any other result raises the alert.
    if (result == CameraPermission::Result::granted)
        granted();
    else
        setAlert(CaptureAlert::cameraAccess, true);
}

// ---- Alerts ---------------------------------------------------------------------------------

void CaptureWorkflow::setAlert(CaptureAlert alert, bool raised)
{
    if (m_navigation.setAlert(alert, raised))
        emit alertsChanged();
}

void CaptureWorkflow::alertDismissed(CaptureAlert alert)
{
    // Lowered first; the follow-up then depends on which alert it was. Accepting a link's login
    // takes its own route through acceptOfferedLogin(), which has copied the credentials before
    // they are dropped.
    setAlert(alert, false);
    if (alert == CaptureAlert::linkLogin)
        m_offeredLogin.reset(); // declined: nothing of the link stays
    // Read on Home: the camera window no longer says it either.
    if (alert == CaptureAlert::photosNotDownloaded && m_deps.camera)
        m_deps.camera->dismissLostPhotoReports();
    if (alert == CaptureAlert::photosNotStored)
        m_storer.alertDismissed();
}

void CaptureWorkflow::lostPhotosChanged()
{
    // The alert follows the reports both ways: a first report raises it, and an emptied list
    // lowers it again.
    const bool lost = m_deps.camera && !m_deps.camera->lostPhotoReports().isEmpty();
    setAlert(CaptureAlert::photosNotDownloaded, lost);
}

void CaptureWorkflow::requestSignOut()
{
    if (m_session.isHandingOff())
        return; // the session's photos are on their way; signing out waits for them
    setAlert(CaptureAlert::signOutConfirmation, true);
}

void CaptureWorkflow::confirmSignOut()
{
    // Asked again here, since a hand-off may have begun while the confirmation was open.
    if (m_session.isHandingOff())
        return;
    setAlert(CaptureAlert::signOutConfirmation, false);
    // Signed out, the question of a link is no longer the one asked.
    m_offeredLogin.reset();
    setAlert(CaptureAlert::linkLogin, false);
    resetEntriesAndSession();
    setFlowState(CaptureFlowState::login);
}

void CaptureWorkflow::offerLogin(const LoginQRParser::Credentials& credentials)
{
    m_offeredLogin = credentials; // a later link replaces the question of an earlier one
    askAboutOfferedLogin();
    // Sent in any case: when a second link arrives with the question already up, the alert stays
    // raised but its account and location change.
    emit alertsChanged();
}

void CaptureWorkflow::askAboutOfferedLogin()
{
    // During a hand-off the credentials are kept but the question stays down. A link that arrives
    // then is asked about when handOffChanged leads back here with the hand-off over.
    setAlert(CaptureAlert::linkLogin, m_offeredLogin.has_value() && !m_session.isHandingOff());
}

void CaptureWorkflow::acceptOfferedLogin()
{
    // Nothing happens without an offer, so a second acceptance has no effect, nor does one during
    // a hand-off.
    if (!m_offeredLogin || m_session.isHandingOff())
        return;
    // Copied out, because the offer is cleared next while the credentials are still needed in the
    // last step.
    const LoginQRParser::Credentials credentials = *m_offeredLogin;
    m_offeredLogin.reset();
    setAlert(CaptureAlert::linkLogin, false);
    setAlert(CaptureAlert::signOutConfirmation, false);
    resetEntriesAndSession();
    setFlowState(CaptureFlowState::login);
    // Comes last, after the old session has been reset and the flow stands at login, so the new
    // credentials do not meet the previous customer's state.
    m_login->takeCredentials(credentials, true);
}

AlertTexts CaptureWorkflow::alertTexts(CaptureAlert alert) const
{
    // Gathers the facts for whichever alert is asked about and leaves the choice to textsOf().
    // They are read at the time of the call, so the counts and names are current.
    AlertFacts facts;
    facts.basecode = m_entries.values().basecode;
    facts.selectedPhotos = m_selection.ids().size();
    facts.sessionPhotos = qsizetype(m_capturedPhotos.size());
    facts.emailEntry = m_entries.values().isEmailEntry();
    facts.deferredEntry = m_entries.values().isDeferredEntry();
    facts.sessionEndFailure = m_sessionEndFailure.value_or(QString());
    facts.notStored = m_storer.notStoredText();
    // Each report gets a line of its own: two reports make two lines. Without a camera the field
    // keeps its initial value.
    if (m_deps.camera)
        facts.notDownloaded = m_deps.camera->lostPhotoReports().join(QLatin1Char('\n'));
    facts.signedInAccount = accountName();
    facts.signedInLocation = locationCode();
    // Without an offered login the two link fields keep their initial values, apart from the
    // signed-in account and location set above.
    if (m_offeredLogin) {
        facts.linkAccount = m_offeredLogin->account;
        facts.linkLocation = m_offeredLogin->locationCode;
    }
    return CaptureNavigation::textsOf(alert, facts);
}
