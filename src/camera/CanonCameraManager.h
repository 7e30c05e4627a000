#pragma once

#include "camera/CameraRollAccess.h"
#include "camera/CanonCameraRoll.h"
#include "camera/CanonCameraSettings.h"
#include "camera/CanonConnection.h"
#include "camera/CanonTetherSession.h"
#include "camera/CanonTethering.h"
#include "camera/DeviceExecutor.h"
#include "camera/PhotoLedger.h"
#include "camera/ScratchFolder.h"
#include "camera/TetherLoops.h"
#include "camera/TetheredDownload.h"
#include "foundation/FullSizeDecode.h"
#include "foundation/UnifiedPhotoInfo.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "foundation/async/Scheduler.h"
#include "platform/CameraDevice.h"
#include "platform/DeviceBrowser.h"
#include "ptp/CameraItem.h"
#include "ptp/CanonCameraController.h"
#include "ptp/CanonEvent.h"
#include "ptp/CanonImageQuality.h"
#include "ptp/PTPCameraManaging.h"
#include "ptp/PTPEvent.h"
#include "ptp/PTPSession.h"
#include "ptp/Sleeper.h"

#include <QList>
#include <QSet>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

struct LiveViewLink;

/// The one object through which the application drives a tethered Canon
/// body: it watches for cameras, opens the one it serves, sets it up for
/// tethered shooting, publishes its state and settings, collects the handles
/// of new photos and downloads each into the scratch folder, where the
/// capture workflow claims it.
///
/// All state lives on the GUI thread. Device work runs on a worker that owns
/// the camera, one job at a time; each result is published on the GUI thread
/// in one step. The manager's sequences (set-up, polls, the capture session,
/// the shutter wait) are coroutines that suspend only for device jobs,
/// background jobs (decoding, saving) and pauses, so between two suspension
/// points they see a consistent state.
///
/// No photo is lost: every object the camera announces is followed by the
/// `PhotoLedger`, which decides what is downloaded, acknowledged (only once
/// its file is safely on disk), announced and counted. A failed download or
/// save is counted, shown, retried at once a few times without holding up
/// the handles behind it, then held and tried again when it can succeed.
class CanonCameraManager final : public PTPCameraManaging, public CameraRollAccess, public CanonTethering {
    Q_OBJECT
public:
    /// What the manager is built over; `shared()` uses the real ones.
    struct Dependencies {
        /// Reports the cameras; `DeviceBrowser::forThisSystem()` in the application.
        std::shared_ptr<DeviceBrowser> browser;
        std::shared_ptr<Scheduler> scheduler;
        /// Waits inside the PTP layer (busy retries, the capture-destination pause).
        std::shared_ptr<Sleeper> sleeper;
        /// The scratch folder; `Paths::scratchDirectory()` when empty.
        QString scratchDirectory;
        /// The host's free space as reported to the camera; the scratch folder's file system when empty.
        CanonCameraController::CapacityProbe capacity;
    };

    /// Why a camera-roll download failed.
    enum class CameraError { fileUnavailable, unknownDownloadResult };
    static QString message(CameraError error);

    /// How one `downloadViaPTP` ended.
    enum class DownloadOutcome {
        /// The object is on disk (announced to the capture workflow when it is a photo).
        saved,
        /// The transfer or the save failed; nothing may be acknowledged.
        failed,
        /// Another path has claimed the handle.
        skipped,
        noCamera,
    };

    /// Attempts a handle gets one after the other before it is held on the camera.
    static constexpr int kMaxDownloadAttempts = PhotoLedger::kQuickAttempts;
    /// How long a held handle waits before it is tried again.
    static constexpr std::chrono::seconds kHeldRetryPause{30};
    /// Free space kept on the scratch folder's disk beyond the photo being saved.
    static constexpr std::uint64_t kSpareBytes = 16 * 1024 * 1024;
    /// Cameras (1) on the local bus (0x100), as the device browser reports them.
    static constexpr std::uint32_t kBrowsedDeviceTypeMask = 0x101;
    /// The longer side of `lastCapturedImage`.
    static constexpr int kCapturedImageSide = 1600;
    /// Thumbnails read before the camera roll is shown again.
    static constexpr int kThumbnailBatch = 16;

    explicit CanonCameraManager(Dependencies dependencies, QObject* parent = nullptr);
    ~CanonCameraManager() override;

    /// The application-wide manager, made on first use.
    static CanonCameraManager& shared();

    /// This manager's scratch folder, a value a worker may list.
    ScratchFolder scratchFolder() const { return m_scratch; }
    /// The text form of a state, as the state notification carries it.
    static QString stateText(const PTPConnectionState& state);

    // PTPCameraManaging: properties.
    PTPConnectionState connectionState() const override { return m_connection.published(); }
    bool cameraWentAway() const override { return m_cameraWentAway; }
    QString cameraName() const override { return m_cameraName; }
    QString cameraManufacturer() const override { return m_cameraManufacturer; }
    std::optional<QString> lastErrorMessage() const override { return m_lastErrorMessage; }
    std::vector<CameraItem> items() const override { return m_roll.items(); }
    /// The newest photo at most `kCapturedImageSide` on a side, made only while
    /// a screen watches it (`watchCapturedImage`); none otherwise.
    QImage lastCapturedImage() const override { return m_lastCapturedImage; }
    void watchCapturedImage(bool watching) override;
    /// Whoever stores the photos as they arrive asks for them at full size: each new
    /// photo is then decoded from its bytes as they come over the cable, and handed
    /// over once by `takeArrivalDecode`, with its picture no larger than `pictureSide`
    /// made on the way (none for 0). Off, nothing is decoded here.
    void decodeArrivals(bool wanted, int pictureSide = 0);
    /// The full-size decode begun for `file` on its arrival; none when not asked
    /// for, taken already, or `file` is not the newest photo.
    std::shared_ptr<FullSizeDecode> takeArrivalDecode(const QString& file);
    int savedPhotoCount() const override { return m_savedPhotoCount; }
    QStringList savedPhotoURLs() const override { return m_savedPhotoURLs.files(); }
    /// The photo counted last and the capture tag written beside it, as the download had
    /// them in memory: whoever takes the photo as it comes reads no file for its customer.
    struct Arrival {
        QString file;
        std::optional<CaptureTag> tag;
        /// The photo's size upright, read from its header with the download.
        QSize size;
    };
    const std::optional<Arrival>& lastArrival() const { return m_lastArrival; }
    bool isDownloading() const override { return m_isDownloading; }
    const CameraSettingLabels& settingLabels() const override { return m_settings.current(); }
    int failedPhotoCount() const override { return int(m_tether.ledger().heldHandles().size()); }
    std::optional<QString> lastPhotoFailure() const override { return m_tether.ledger().lastFailure(); }

    // PTPCameraManaging: operations.
    void startAutoMonitor() override;
    void startSearching() override;
    void stopSearching() override;
    void disconnect() override;
    void takePicture() override;
    /// Starts the capture session when it is not running, then `takePicture()`.
    void captureAndDownload() override;
    void setAperture(const QString& label) override;
    void setShutterSpeed(const QString& label) override;
    void setISO(const QString& label) override;
    void setWhiteBalance(const QString& label) override;
    void setImageQuality(const QString& label) override;
    void refreshAllSettings() override;
    QStringList ptpScratchOrphanURLs() const override;
    void refreshScratchFolder() override;
    void removeScratchFile(const QString& path) override;
    void clearScratchFolder() override;
    QFuture<std::expected<QString, QString>> download(const CameraItem& item) override;
    void captureAndDownload(QObject* context, std::function<void()> done) override;
    /// Tries every held photo again now.
    void retryFailedPhotos() override;

    /// The capture session open now, or none: every shot released from now on
    /// (and every shot of the body's own button announced while it holds) is
    /// downloaded with it beside the scratch file, before the camera is told
    /// the transfer is complete.
    void setCaptureTag(std::optional<CaptureTag> tag);
    /// How long a release waits for its object before its tag no longer names the next shot.
    static constexpr std::chrono::seconds kShutterTagLifetime{60};

    // Further published state.
    /// The body's settings with the writes that end once it has answered, for callers that
    /// send several one after another (camera profiles); a refused write is said in
    /// `lastErrorMessage`, as by the setters.
    CanonCameraSettings& settings() { return m_settings; }
    const CanonCameraSettings& settings() const { return m_settings; }
    /// The capture session: its loops, its queue, the ledger of every object of this camera
    /// session (and of bodies awaited back), the shutter, the download counters.
    const CanonTetherSession& tether() const override { return m_tether; }

    /// The shots announced (or released) and never downloaded because the body no longer
    /// held them when it came back, one line per session and customer:
    /// "1 photo of CUST-A, taken at 14:02, was not downloaded: the camera was disconnected".
    /// Said on Home and in the camera window until the operator dismisses them.
    QStringList lostPhotoReports() const override { return m_lostPhotoReports; }
    void dismissLostPhotoReports() override;
    /// A shutter press is under way: its release (tried again while the body answers Busy
    /// or Not Ready) and its wait for the new object. The screens' shutters wait meanwhile.
    bool isCapturing() const override { return m_tether.isCapturing(); }
    /// How long a release the body answers Busy or Not Ready is tried again.
    static constexpr std::chrono::seconds kReleaseRetryWindow{2};
    static constexpr std::chrono::milliseconds kReleaseRetryPause{100};

    // CanonTethering.
    PTPCameraManaging& camera() override { return *this; }
    CanonDebugCommands debugCommands() override { return CanonDebugCommands(*this); }
    void clearLastErrorMessage() override { setLastErrorMessage(std::nullopt); }
    QString photoFolder() const override { return saveDirectory(); }

    void setAutoStartSessionOnConnect(bool on) { m_autoStartSessionOnConnect = on; }

    /// What the live view drives: this manager's shutter, its session's controller and the
    /// executor its sequences wait on (the camera's worker, the background pool, pauses, camera
    /// requests), so that the live view's device jobs come in the manager's turn.
    LiveViewLink liveViewLink() override;

    /// Device jobs, background jobs and requests to the camera device not yet
    /// answered; for tests that run the manager on a virtual clock.
    int jobsInFlight() const { return m_executor.jobsInFlight(); }

    /// The capture session: the shooting set-up, then the handle collector and
    /// the handle downloader. A call while it runs sets up again and starts
    /// new loops in place of the running ones.
    void startCaptureSession();
    /// Stops the downloader, then the collector; the camera stays in remote mode.
    void stopCaptureSession();

    // Camera roll.
    /// Copies every listed camera-roll file into the camera-roll download folder.
    void downloadAllItems();
    /// The same, then `done` on the GUI thread once the last file has been
    /// tried (not when `context` is gone by then).
    void downloadAllItems(QObject* context, std::function<void()> done) override;
    UnifiedPhotoInfo unifiedInfo(const CameraItem& item) const override;

signals:
    /// A camera-roll file seen for the first time.
    void newImagePublisher(const CameraItem& item);

    // The connection notifications; the manager is their object.
    void canonCameraStateChanged(const QVariantMap& userInfo);
    void canonCameraConnected(const QVariantMap& userInfo);
    void canonCameraDisconnected();

private:
    // The tether screen's step-by-step commands drive the same sequences and state.
    friend class CanonDebugCommands;
    // What the tests read and drive beyond what the application does.
    friend struct CanonManagerProbe;

    static QString manufacturerName(std::int32_t vendorId);
    /// The scratch folder of the application.
    static QString saveDirectory();
    /// The command controller of the open session, or none.
    std::shared_ptr<CanonCameraController> currentController() const { return m_connection.controller(); }
    /// Reads the camera's catalogue again (batched behind tethering work).
    void refreshCameraRoll();
    /// Where camera-roll files are copied: private, emptied at each disconnect.
    static QString cameraRollDownloadDirectory();

    // State changes that notify.
    /// Announces the connection's change from `replaced` to its state now.
    void connectionStateChanged(const PTPConnectionState& replaced);
    void setLastErrorMessage(std::optional<QString> message);
    void setDebugLog(const QString& text);
    void setIsDownloading(bool on);

    /// The controller of the open session; without one, `noCamera` becomes the status line.
    std::shared_ptr<CanonCameraController> controllerOr(const QString& noCamera);

    template <typename T>
    void spawn(Co::Task<T> task, std::stop_token stop = {})
    {
        m_scope.spawn(std::move(task), std::move(stop));
    }
    /// Spawns `task`, then runs `done` unless `context` has gone meanwhile.
    void spawnThen(Co::Task<> task, QObject* context, std::function<void()> done);

    // Monitoring and the device callbacks (Monitor).
    void deviceBrowserDidAdd(const std::shared_ptr<CameraDevice>& device, bool moreComing);
    void deviceBrowserDidRemove(const std::shared_ptr<CameraDevice>& device, bool moreGoing);
    void connectCamera(const std::shared_ptr<CameraDevice>& device);
    /// Offers the devices already present to the connection logic (a retry after a failure).
    void offerPresentDevices();
    /// Drops the served camera: loops stop, the connection goes to `after`, then, in this
    /// order, its UI lock is reset, it leaves remote mode and its session closes.
    void releaseCamera(CanonConnection::After after);
    /// Gives the body its controls back and leaves remote mode, quickly; on the worker.
    static void handBack(const std::shared_ptr<CanonCameraController>& controller,
        const std::shared_ptr<PTPTransport>& transport, bool unlock);
    Co::Task<> teardown(
        std::shared_ptr<CanonCameraController> controller, std::shared_ptr<CameraDevice> camera, bool unlock);
    /// SetUILock or ResetUILock; a lock is remembered, so that a disconnect gives the controls back.
    Co::Task<bool> sendUILock(std::shared_ptr<CanonCameraController> controller, bool lock);
    void deviceDidCloseSession(const std::optional<CameraDeviceError>& error);
    void deviceDidRemove();
    /// The served camera left the bus: it is let go, and the screens say it went.
    void cameraLeft();
    void deviceDidBecomeReady();

    // Session opening and set-up (Setup).
    /// The device's answer to the open request of the opening `generation`.
    void deviceDidOpenSession(std::uint64_t generation, const std::optional<CameraDeviceError>& error);
    Co::Task<> runCameraSetup(std::shared_ptr<CanonCameraController> controller, std::uint64_t generation);
    /// An event the camera pushed on its interrupt pipe.
    void handleRawPTPEvent(const PTPEvent& event);

    // Scratch folder (Scratch).
    void loadSavedPhotoURLs();
    /// Reads the folder on the pool and takes what it found; `atStart`: stray tags are swept first.
    Co::Task<> listScratchFolder(bool atStart);
    void startScratchRefreshLoop();
    Co::Task<> scratchRefreshLoop(std::stop_token stop);

    // Shutter (Shutter).
    void setCapturing(bool on);
    /// The shutter's failure, in `shutterFailure` and `lastErrorMessage`.
    void shutterFailed(const QString& message);
    /// A press while one is under way is refused, and said; true when it was.
    bool refuseWhileCapturing();
    /// Releases the shutter unless refused; `pressRecorded`: the press is in the ledger already.
    Co::Task<> fireShutter(bool pressRecorded);
    Co::Task<bool> pollUntilNewHandle(std::chrono::duration<double> timeout = std::chrono::duration<double>(3.0));

    // Capture session (Session).
    /// SetRemoteMode and SetEventMode; false, with the reason in the status line, when the camera refuses.
    Co::Task<bool> setupShootingTask();
    Co::Task<> startCaptureSessionTask();
    /// Starts the collector or the downloader, first cancelling one of its kind that runs.
    void startLoop(bool collector);
    void stopLoop(bool collector);
    /// Polls, then adds the announced handles not in transfer to `collectedHandles`.
    Co::Task<> collectHandlesTask();
    Co::Task<> handleCollectorLoop();
    Co::Task<> handleDownloaderLoop();

    // Download (Download).
    Co::Task<DownloadOutcome> downloadViaPTP(std::uint32_t handle);
    /// What the background job of a download hands back: the file, and the tether screen's picture when asked.
    struct Saved {
        TetheredDownload::Stored stored;
        std::optional<QImage> preview;
    };
    void newestPhoto(const QString& file, const std::optional<QImage>& preview, std::shared_ptr<FullSizeDecode> decode);
    /// A decoded photo is 96 MB at 24 MP: one nobody takes is let go on the pool.
    void letGo(std::shared_ptr<FullSizeDecode> decode);
    Co::Task<> showNewestPhoto(QString file);
    /// Acknowledges a saved handle to the camera.
    Co::Task<> acknowledge(std::shared_ptr<CanonCameraController> controller, std::uint32_t handle);
    /// Records a failed attempt and shows it.
    DownloadOutcome failDownload(
        std::uint32_t handle, PhotoLedger::Failure failure, const QString& prefix, const QString& description);
    /// Moves a failed handle where the ledger puts it: to the end of the queue, or out of it while held.
    void settleFailedHandle(std::uint32_t handle);
    /// The scratch folder's disk can take `bytes` more.
    bool hostHasRoomFor(std::uint64_t bytes) const;
    /// Why the shutter is refused while photos wait for the host.
    QString hostCannotSaveMessage() const;
    /// Queues the held handles whose retry is due.
    void retryDueHandles();
    void requeue(const QList<std::uint32_t>& handles, const QString& why);
    /// A new ledger, for a new session of a camera. One with shots not on disk yet is kept
    /// for its body's return.
    void forgetObjects();
    /// The ledger a body that comes back left: taken up again when there is one.
    void resumeLedgerOf(const QString& body);
    /// What tells one body from another across its connections: the serial number of its
    /// DeviceInfo, else of its USB descriptor, else its model and port.
    static QString bodyKey(const CameraDevice& device);
    /// After a reconnection, before the stale objects are fetched: the body's objects (those its
    /// events report again and those on its storages) are looked for every unfinished shot; a
    /// shot it no longer holds leaves the ledger, to be reported once all is in. The
    /// handles to fetch under their own tags.
    Co::Task<QList<std::uint32_t>> resumeUnfinishedShots(
        std::shared_ptr<CanonCameraController> controller, QList<std::uint32_t> reported);
    /// Says the shots a body no longer held when it came back: logged, on Home and in the camera window.
    void reportLost(const std::vector<PhotoLedger::Lost>& lost);

    // Polling (Poll).
    /// Appends the announced handles the ledger takes to the queue, then the held ones due again.
    void queueFoundHandles(const QList<std::uint32_t>& found);
    /// Enters remote mode and reads the camera's events a few times; the handles they announce are queued.
    Co::Task<> pollEventsTask();
    /// Downloads and acknowledges every queued handle once.
    Co::Task<> downloadAllTask();
    void startEventPolling();
    Co::Task<> autoPollLoop();
    Co::Task<> pollOnce();

    // The coroutines behind the operations.
    Co::Task<> takePictureTask();
    Co::Task<> captureAndDownloadTask();
    Co::Task<> refreshAllSettingsTask();
    Co::Task<std::expected<QString, QString>> downloadItemTask(CameraItem item);

    // Camera roll (Roll).
    void refreshItems();
    Co::Task<> catalogueRefreshTask(std::shared_ptr<CameraDevice> camera, std::uint64_t generation);
    /// A refresh a little later, so that a burst of downloads asks the card once.
    void scheduleCameraRollRefresh();
    Co::Task<> delayedCameraRollRefresh(std::uint64_t generation);
    void camerasItemsAdded(const std::vector<CameraFile>& files);
    void camerasItemsRemoved(const std::vector<CameraFile>& files);
    Co::Task<> downloadAllItemsTask();
    Co::Task<> autoDownloadTask(CameraItem item);
    /// Downloads one camera-roll file and shows it as the last captured image.
    void autoDownload(const CameraItem& item);
    void clearCameraRollDownloads();

    // Published state.
    QString m_cameraName;
    QString m_cameraManufacturer;
    std::optional<QString> m_lastErrorMessage;
    QImage m_lastCapturedImage;
    /// The file of the newest photo announced to the capture workflow.
    QString m_newestPhoto;
    int m_capturedImageWatchers = 0;
    bool m_decodeArrivals = false;
    int m_arrivalPictureSide = 0;
    /// The full-size decode of `m_newestPhoto`, until taken.
    std::shared_ptr<FullSizeDecode> m_arrivalDecode;
    int m_savedPhotoCount = 0;
    ScratchList m_savedPhotoURLs;
    std::optional<Arrival> m_lastArrival;
    bool m_isDownloading = false;

    // The machinery.
    Dependencies m_deps;
    std::shared_ptr<DeviceBrowser> m_deviceBrowser;
    ScratchFolder m_scratch;
    DeviceExecutor m_executor;
    Co::Scope m_scope;

    bool m_isAutoMonitoring = false;
    bool m_autoStartSessionOnConnect = false;
    /// The scratch refresh's loop; the camera's loops are the tether session's.
    TetherLoops m_loops;
    CanonTetherSession m_tether;

    // The served camera.
    std::shared_ptr<CameraDevice> m_connectedCamera;
    /// Its session: searching, opening, ready; a sequence of an earlier opening asks it
    /// whether it is still current, so that it never changes the state of a later one.
    CanonConnection m_connection;
    /// What the body reports of its settings, and the writes (they ask the connection).
    CanonCameraSettings m_settings;
    /// The camera's own controls are locked by a command of the manager.
    bool m_uiLocked = false;
    /// The served camera left the bus; until a camera is opened again.
    bool m_cameraWentAway = false;
    /// Cameras let go whose session is not closed yet (compared, never dereferenced).
    QSet<const CameraDevice*> m_tearingDown;
    /// A camera offered again while its teardown runs: connected once that is through.
    std::shared_ptr<CameraDevice> m_connectAfterTeardown;

    QStringList m_lostPhotoReports;

    /// The card's files, their thumbnails and the refresh that reads them.
    CanonCameraRoll m_roll;
};
