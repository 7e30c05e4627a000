#pragma once

#include "compositing/CompositeJob.h"
#include "compositing/CompositingController.h"
#include "foundation/CameraSource.h"
#include "foundation/async/CoTask.h"
#include "platform/CameraPermission.h"
#include "service/AccountData.h"
#include "service/LoginQRParser.h"
#include "service/TemplateSet.h"
#include "session/CaptureSessionStore.h"
#include "session/CustomerEntries.h"
#include "session/LeftoverFiler.h"
#include "session/SessionHandOff.h"
#include "workflow/CaptureCamera.h"
#include "workflow/CaptureNavigation.h"
#include "workflow/CapturePipeline.h"
#include "workflow/CustomerTagging.h"
#include "workflow/EntriesController.h"
#include "workflow/HeldShots.h"
#include "workflow/LeftoversController.h"
#include "workflow/LiveOverlayCache.h"
#include "workflow/PhotoStorer.h"
#include "workflow/SelectionController.h"
#include "workflow/SessionController.h"

#include <QCache>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QVariantMap>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class BackgroundJobs;
class CanonCameraManager;
class DeepLinkManager;
class DefaultsStore;
class DestinationRegistry;
class FullSizeDecode;
class LegalPageLoader;
class LoginController;
class ThumbnailStore;

/// The whole state of the Home tab's capture view, headless: login (through
/// the `LoginController`), terms, customer entries, the session and its
/// photos, the camera source and the Canon session, the routing of each
/// captured image, the sheets and the alerts. Widgets show it and call its
/// operations; every change is signalled. GUI thread only.
///
/// A photo is never dropped without the operator's word: "Don't Save" on the
/// compositing screen is that word (nothing of the photo is stored or sent),
/// queued composites wait their turn, and the
/// camera's scratch copy of a tethered photo is removed only once the photo
/// is in the session folder.
class CaptureWorkflow final : public QObject {
    Q_OBJECT
public:
    struct Dependencies {
        /// The settings (`SettingsKeys`); the shared store when null.
        DefaultsStore* defaults = nullptr;
        /// The login of the service; the workflow makes its own when null.
        LoginController* login = nullptr;
        /// The terms page; the workflow makes its own when null.
        LegalPageLoader* legal = nullptr;
        /// Opened login links; none followed when null.
        DeepLinkManager* deepLinks = nullptr;
        /// The Canon manager; no PTP camera when null.
        CanonCameraManager* camera = nullptr;
        /// The session folder; `CaptureSessionStore::defaultFolder()` when none.
        std::optional<CaptureSessionStore> store;
        /// Where session photos go at the end; the shared destinations when null.
        DestinationRegistry* destinations = nullptr;
        /// Asked off the GUI thread; the platform's check of the video devices when empty.
        std::function<CameraPermission::Result()> cameraPermission;
        /// For the compositing screen (model, cut-out, job store).
        CompositingController::Options compositing;
        /// How long End Session waits for photos released in the session that are not stored yet.
        std::chrono::milliseconds cameraWait{15000};
        /// Where a photo that cannot be stored is kept (private); `PhotoStorer::keptPhotosFolder()` when empty.
        QString keptFolder;
    };

    explicit CaptureWorkflow(Dependencies dependencies, QObject* parent = nullptr);
    ~CaptureWorkflow() override;

    /// The settings it reads and writes.
    DefaultsStore& defaults() const;

    // ---- Flow ------------------------------------------------------------
    /// `handingOff` exactly while the session's photos are handed off (`session()`).
    CaptureFlowState flowState() const
    {
        return m_session.isHandingOff() ? CaptureFlowState::handingOff : m_navigation.step();
    }
    /// The start screen's button: on to the login.
    void start();
    /// The view came on screen or left it (tab switches); the Canon session follows.
    void setViewVisible(bool visible);

    // ---- Login and terms ----------------------------------------------------
    LoginController& login() const { return *m_login; }
    LegalPageLoader& legal() const { return *m_legal; }
    /// The terms step when the account names a terms page, else the session starts.
    void loadLegalAndContinue();
    /// "I Agree" on the terms step.
    void agreeToTerms();
    /// "Decline" on the terms step: back to the entries.
    void declineTerms();

    // ---- Customer entries (base-code screen) ------------------------------
    /// The entries and their operations: the base-code screen, the scanners, a deferred session's end code.
    EntriesController& entries() { return m_entries; }
    const EntriesController& entries() const { return m_entries; }

    // ---- Session (lifecycle) ----------------------------------------------
    /// The session's photos, newest first. A camera's photo is listed as soon
    /// as its file is in (shown from the camera's copy) and takes its place in
    /// the session folder once stored; until then it cannot be selected.
    const std::vector<CapturedPhoto>& capturedPhotos() const { return m_capturedPhotos; }
    /// The photo is listed from the camera's copy and not stored yet.
    bool isArriving(const QUuid& id) const { return m_arriving.contains(id); }

    /// Begins a session from the entries: its own photos, photos of other
    /// codes offered, camera leftovers offered.
    void startCaptureSession();
    /// Offers the camera downloads no session claimed (PTP source only).
    void checkInboxOrphans();
    /// The capture screen's "Done Session": asks "End this capture session?".
    void requestEndSession();
    /// "End Session" in that confirmation: the prompt for a deferred code, or the end.
    void endSession();
    /// Hands the photos to the upload destinations and resets the session;
    /// photos no destination took stay in the session, which stays open, and
    /// `sessionEndFailure` says so. With photos this is the `handingOff` step:
    /// one photo at a time on the file worker, its progress in `session()`.
    void finishSession();
    /// The session's life: closed, open, waiting at its end, handing off.
    const SessionController& session() const { return m_session; }
    /// The upload fields the compositing screen stores with a job.
    JobUploadInfo currentUploadInfo() const;

    // ---- Whom each photo belongs to ----------------------------------------------
    /// Storing each photo: the stores queued, the photos the Sessions folder did not take
    /// (waiting where the alert says, counted, and tried again) and the alert's text.
    const PhotoStorer& storer() const { return m_storer; }

    // ---- Selection (capture screen) -----------------------------------------
    /// The selected photos (only in selection mode), the reassign field, the last action's
    /// failure, and Keep, Reassign and Delete of the selected photos.
    SelectionController& selection() { return m_selection; }
    const SelectionController& selection() const { return m_selection; }

    // ---- Pictures ---------------------------------------------------------------
    /// The one store of pictures every list of photos shows (the grid and the
    /// strip, the large preview, the inspector, the leftover sheets): keyed
    /// by file, made off the GUI thread at the size asked for, bounded in bytes.
    ThumbnailStore& pictures() const { return *m_pictures; }
    /// The side of a thumbnail (grid, strip, sheets), whatever the cell size.
    static constexpr int kThumbnailSide = 440;
    /// The side of a preview (the large picture, the inspector, template slots).
    static constexpr int kPreviewSide = 1600;
    /// The bound of the store.
    static constexpr qsizetype kPictureBytes = 128ll << 20;
    /// File work of the session under way on its worker (the listing at the
    /// start, storing each captured photo, Keep, Reassign, the clean-up sheets'
    /// actions, adopting camera leftovers, the retry of waiting photos, the session's
    /// hand-off); the screens stay
    /// usable meanwhile, and the results arrive in the order asked.
    bool isBusy() const;

    /// The store's decoder: the picture of a file at most `maxSide` on either
    /// side (a smaller one as it is, never enlarged), upright. Any thread.
    static std::optional<QImage> decodePicture(const QString& path, int maxSide);

    // ---- Inspector ------------------------------------------------------------
    std::optional<int> inspectedIndex() const { return m_inspectedIndex; }
    /// Opens the inspector on a photo of `capturedPhotos`; an index outside it is ignored.
    void inspect(int index);

    // ---- Camera (hand-off) ----------------------------------------------------
    /// The camera source, "Take Photo" and the camera's opening, the template set's
    /// choice, and the Canon session kept running while capturing with the PTP source.
    const CaptureCamera& camera() const { return m_camera; }
    CaptureCamera& camera() { return m_camera; }

    // ---- Live overlays ------------------------------------------------------------
    /// What the live previews draw over the picture (the chosen template set's, none
    /// chosen: the frame alone), decoded once per set on a worker; `liveOverlaysChanged`.
    const LiveOverlayCache& overlays() const { return m_overlays; }

    // ---- Captured images (pipeline) ----------------------------------------------
    /// The road of each captured image (the camera sheets' and the drop's), the shots
    /// held, the burst for the picker, the composites and the screen on show.
    const CapturePipeline& pipeline() const { return m_pipeline; }
    CapturePipeline& pipeline() { return m_pipeline; }

    // ---- Sheets ----------------------------------------------------------------------
    /// The step, the sheets and alerts that are up, and the one of each shown.
    const CaptureNavigation& navigation() const { return m_navigation; }
    /// A sheet closed, however: its flag goes down and its dismissal runs.
    void sheetDismissed(CaptureSheet sheet);
    /// What the clean-up sheets offer (photos of earlier sessions, unclaimed camera downloads)
    /// and their actions.
    LeftoversController& leftovers() { return m_leftovers; }
    const LeftoversController& leftovers() const { return m_leftovers; }

    // ---- Alerts ----------------------------------------------------------------------
    /// An alert closed by any button; its flag goes down.
    void alertDismissed(CaptureAlert alert);
    /// The sign-out buttons: asks first.
    void requestSignOut();
    /// "Sign Out": entries and session cleared, photos left in the session folder, back to the login.
    void confirmSignOut();
    /// The login a login link asks for while the station is logged in ("linkLogin"); none when none waits.
    const std::optional<LoginQRParser::Credentials>& offeredLogin() const { return m_offeredLogin; }
    /// "Log In" on that question: the session is left as Sign Out leaves it, and the link logs in.
    void acceptOfferedLogin();
    /// Why the last session end (or move to upload) left photos behind; none when it did not.
    std::optional<QString> sessionEndFailure() const { return m_sessionEndFailure; }

    /// An alert's title, text and placeholder as they stand now ("Photos Not Stored" says how many
    /// wait and where, "Photos Not Downloaded" has the camera's lines, one per customer).
    AlertTexts alertTexts(CaptureAlert alert) const;

signals:
    void flowStateChanged(CaptureFlowState state);
    /// `capturedPhotos`.
    void photosChanged();
    void cameraSourceChanged(CameraSource source);
    /// The stash, the burst, the pending composites or the compositing screen.
    void pipelineChanged();
    void sheetsChanged();
    void alertsChanged();
    /// The template-set choice.
    void templateSetChanged();
    /// What `overlays()` holds.
    void liveOverlaysChanged();
    /// The login's state (forwarded from the LoginController).
    void loginChanged();
    /// The hand-off of `session()`: its photo and its progress.
    void handOffChanged();
    /// A session end (or a move to upload) left photos that no destination took.
    void handOffFailed(const QString& message, int photoCount);
    /// The wait of `session()` for the camera's photos, or what `storer()` holds.
    void cameraWaitChanged();

private:
    // Read by the workflow itself; the screens ask `login()` and `CaptureTexts`.
    /// The answer of the last successful login, or none.
    const std::optional<AccountData>& accountData() const;
    QString accountName() const;
    QString locationCode() const;
    /// `SettingsKeys::applyOverlay`: photos go over the frame overlay at the end.
    bool applyOverlay() const;
    /// The same lines for any photos; reads their sidecars, so any thread but the GUI's.
    static QStringList groupsOf(const std::vector<CapturedPhoto>& photos, const QHash<QString, CaptureTag>& tags);
    /// "N photo(s)".
    static QString countedPhotos(int count);
    CameraSource cameraSource() const { return m_camera.cameraSource(); }
    /// What the camera's decisions read of the login.
    CaptureCamera::Account cameraAccount() const;
    const std::optional<TemplateSet>& selectedTemplateSet() const;
    /// `SettingsKeys::continuousShot`.
    bool continuousShot() const;

    /// Session photos for the upload destinations, unchanged or over the
    /// frame overlay; the decided code and e-mail of a deferred session win
    /// over the sidecars.
    struct HandOffRequest {
        std::vector<CapturedPhoto> photos;
        QString code;
        QString account;
        QString location;
        QString email;
        bool overFrame = false;
        std::optional<std::pair<QString, QString>> decided; ///< code, e-mail
        QString storedCode; ///< the code the session's photos carry in the Sessions folder
    };

    using Captured = HeldShots::Shot;

    // Internals, in CaptureWorkflow*.cpp.
    EntrySettings entrySettings() const;
    /// The step shown outside a hand-off; then `announceFlow`.
    void setFlowState(CaptureFlowState state);
    /// Tells the listeners (and the Canon session) the flow state when it differs from what they were told last.
    void announceFlow();
    void setSheet(CaptureSheet sheet, bool raised);
    void setAlert(CaptureAlert alert, bool raised);
    void loginSucceeded();
    void savedPhotosChanged();
    /// The camera reported shots it no longer held: Home says so until the operator's OK.
    void lostPhotosChanged();
    /// What the pipeline's routing reads at a shot: the account, its chosen set, the settings.
    CapturePipeline::Choice routeChoice() const;
    /// The compositing screen for a composite coming on screen.
    std::unique_ptr<CompositingController> openCompositing(const PendingComposite& composite);
    /// The template title the compositing screen shows.
    QString compositingTitle(const QString& subfolder) const;
    using StoreDone = CapturePipeline::StoreDone;
    using IfNotStored = PhotoStorer::IfNotStored;
    using Storing = PhotoStorer::Request;
    using Customer = CustomerTagging::Customer;
    /// Encode and sidecar on the file worker, in the order asked; the photo joins the
    /// list when stored, if it belongs to the session open then.
    void store(Storing storing, StoreDone done = {});
    /// A camera's photo of the open session goes first in the list from its file, before it is stored.
    void showArriving(
        const QUuid& id, const QString& scratchPath, const QString& code, std::shared_ptr<FullSizeDecode> decoded);
    /// The photo shown while it was stored: now the stored one, or gone when it was not stored.
    void arrived(const QUuid& id, const QString& scratchPath, const std::optional<CapturedPhoto>& stored);
    /// What a store's end needs of the photo, copied when it was asked for.
    struct Stored {
        std::optional<QUuid> shownAs;
        QString scratchPath;
        std::optional<CaptureTag> tag;
        IfNotStored ifNotStored = IfNotStored::keptCopy;
        quint64 generation = 0; ///< the session's when asked
    };
    /// A store is through: the photo takes its place in the list (or leaves it), and its camera copy goes.
    void storeEnded(const Stored& stored, const std::optional<CapturedPhoto>& photo);
    /// The tag's own customer (a deferred session's decided one once it has ended); the
    /// entries' for a photo taken outside any session.
    Customer customerOf(const std::optional<CaptureTag>& tag) const;
    /// The customer the entries name now, with the account's name and location.
    Customer entriesCustomer() const;
    void discardScratch(const QString& path);
    /// The hand-off's file work alone; any thread.
    static HandOffReport handOffReport(const SessionHandOff& handOff, const HandOffRequest& request);
    /// A hand-off for a worker: to the destinations as they stand now (the registry belongs to the GUI thread).
    SessionHandOff sessionHandOff() const;
    /// The session's photos to the destinations, one at a time on the file worker.
    Co::Task<> handOffSession(HandOffRequest request);
    /// What follows the hand-off: the session resets, or stays open with the photos left.
    void sessionHandedOff(
        const HandOffReport& report, const std::vector<CapturedPhoto>& photos, const QString& storedCode);
    /// Says which files of the ended session stay behind as no whole photo (listed on the file worker).
    Co::Task<> reportUnwholePhotos(QString storedCode);
    std::vector<CapturedPhoto> keptAfter(
        const HandOffReport& report, const std::vector<CapturedPhoto>& photos, int* partial);
    void reportNotTaken(
        const std::vector<CapturedPhoto>& notTaken, int partial, const QList<FileSystemError>& problems);
    void resetSession();
    void resetEntriesAndSession();
    void sortPhotosNewestFirst();
    Co::Task<> askCameraPermission(std::function<void()> granted);
    // File work on the worker, its results applied back here.
    Co::Task<> loadSession(quint64 session, QString code);
    Co::Task<> listInboxOrphans(quint64 session);
    Co::Task<> keep(HandOffRequest request);
    Co::Task<> reassignSelected(QList<QUuid> ids, QString code);
    Co::Task<> reassignOrphanList(std::vector<CapturedPhoto> orphans, QString code, QString email);
    Co::Task<> adopt(QStringList files);
    Co::Task<> moveOrphanList(std::vector<CapturedPhoto> orphans);
    /// The offered photos of earlier sessions leave the Sessions folder (on the worker).
    void removeOrphans(const std::vector<CapturedPhoto>& orphans);
    /// The offered camera downloads still there leave the scratch folder (on the worker).
    void removeDownloads(const QStringList& files);
    /// Files a removal on the worker took away, and those that stayed.
    struct Removal {
        QStringList removed;
        QStringList left;
    };
    /// Removals on the worker; what stayed is logged with `failure`; `scratch`: the camera's list follows.
    Co::Task<> removeOnWorker(std::function<Removal()> work, QString failure, bool scratch = false);
    // What the selection's actions do to the photos (`SelectionController`).
    /// Deletes the photos from the session folder; how many stay.
    int removeSelected(const QSet<QUuid>& ids);
    /// The photos (those no other work holds) take `code` on the file worker.
    void renameSelected(const QSet<QUuid>& ids, const QString& code);
    /// The photos (those no other work holds) go to the upload destinations; false when none can.
    bool keepSelected(const QSet<QUuid>& ids);
    /// The photo records `ids` names, in list order.
    std::vector<CapturedPhoto> photosOf(const QSet<QUuid>& ids) const;

    // Whom each photo belongs to, in CaptureWorkflow_Customer.cpp.
    /// A new session (with a new tag), told to the camera.
    void openSession();
    /// No session; the camera tags no more shots.
    void closeSession();
    /// A tethered photo of another (ended) session, by the tag its download came with:
    /// stored under its own customer.
    bool fileUnderItsOwnCustomer(const QString& scratch, const std::optional<CaptureTag>& tag);
    /// Tagged camera downloads and kept photos stored into their sessions' photos (on the
    /// worker, at a session start): what could not be stored waits, for `why`.
    void leftoversFiled(const LeftoverFiler::Filed& filed, const std::optional<NotStoredReason>& why);
    /// Waiting photos a retry stored: those of the session open now join its photos.
    void retried(const std::vector<PhotoStorer::Retried>& stored);
    Co::Task<> fileArrivedLeftover(QString scratch, QString code);
    /// The filer of camera downloads and kept photos, for a worker.
    LeftoverFiler leftoverFiler() const;
    void endSessionNow();
    /// A login link while logged in: asked about, nothing else changes.
    void offerLogin(const LoginQRParser::Credentials& credentials);
    /// The question is up while a link waits, except during a hand-off (it comes after).
    void askAboutOfferedLogin();

    Dependencies m_deps;
    std::unique_ptr<LoginController> m_ownLogin;
    std::unique_ptr<LegalPageLoader> m_ownLegal;
    LoginController* m_login = nullptr;
    LegalPageLoader* m_legal = nullptr;
    CaptureSessionStore m_store;
    EntriesController m_entries;
    SessionController m_session;
    /// Whom each photo belongs to (the open session's tag is the session's).
    CustomerTagging m_tagging{m_session};

    /// Where the view is; the compositing screen and the inspector are up while their own state says so.
    CaptureNavigation m_navigation{[this](CaptureSheet sheet) {
        return (sheet == CaptureSheet::compositing && m_pipeline.compositing())
            || (sheet == CaptureSheet::inspector && m_inspectedIndex.has_value());
    }};
    bool m_viewVisible = false;
    std::vector<CapturedPhoto> m_capturedPhotos;
    SelectionController m_selection;
    std::optional<int> m_inspectedIndex;
    /// Offered at a start: the photos of earlier sessions, the camera downloads no session claimed.
    LeftoversController m_leftovers;
    std::optional<QString> m_sessionEndFailure;
    std::optional<LoginQRParser::Credentials> m_offeredLogin;

    CapturePipeline m_pipeline;
    CaptureCamera m_camera;
    int m_lastSavedPhotoCount = 0;

    std::unique_ptr<BackgroundJobs> m_background;
    std::unique_ptr<BackgroundJobs> m_decoding;
    /// Session file work, one job at a time in the order asked.
    std::unique_ptr<BackgroundJobs> m_files;
    /// The live overlays of the chosen set, decoded on `m_decoding`.
    LiveOverlayCache m_overlays;
    /// Stores on the file worker, and the photos it did not take.
    PhotoStorer m_storer;
    /// Photos a Keep, Reassign or the session's hand-off is working on; not offered to another.
    QSet<QUuid> m_working;
    /// Photos shown from the camera's copy while they are stored; nothing else may take them yet.
    QSet<QUuid> m_arriving;
    ThumbnailStore* m_pictures = nullptr;
    Co::Scope m_scope;
};
