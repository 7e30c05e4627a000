#pragma once

#include "camera/ScratchFolder.h"
#include "foundation/async/CoAwait.h"
#include "foundation/async/CoTask.h"
#include "foundation/async/JobQueue.h"
#include "foundation/async/Scheduler.h"
#include "platform/CameraDevice.h"
#include "platform/DeviceBrowser.h"
#include "ptp/CameraItem.h"
#include "ptp/NikonCameraController.h"
#include "ptp/PTPCameraManaging.h"
#include "ptp/PTPSession.h"
#include "ptp/Sleeper.h"

#include <QSet>
#include <QVariantMap>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>

/// The tethering manager for Nikon bodies on USB, the Canon manager's
/// counterpart: it accepts a supported body from the device browser, opens
/// its session, reads its four exposure settings, and polls its events every
/// 250 ms; each picture the body reports in its memory is downloaded into
/// the Nikon scratch folder under a name of its own and then freed in the body.
///
/// All state lives on the GUI thread; the camera's commands run on a worker
/// that owns it. A picture is freed in the body only once its file is on
/// disk; a failed download stays in the body and is tried again at the next
/// polls, so no photo is lost.
class NikonCameraManager final : public PTPCameraManaging {
    Q_OBJECT
public:
    struct Dependencies {
        /// Reports the cameras; shared with the Canon manager in the application.
        std::shared_ptr<DeviceBrowser> browser;
        std::shared_ptr<Scheduler> scheduler;
        /// Waits inside the PTP layer (the readiness poll).
        std::shared_ptr<Sleeper> sleeper;
        /// The scratch folder; "NikonScratch" in the documents folder when empty.
        QString scratchDirectory;
    };

    static constexpr std::chrono::milliseconds kPollInterval{250};
    /// Failed downloads of one picture before it is left in the body for the operator's retry.
    static constexpr int kMaxDownloadAttempts = 5;

    explicit NikonCameraManager(Dependencies dependencies, QObject* parent = nullptr);
    ~NikonCameraManager() override;

    /// The application-wide manager, made on first use over the shared device browser.
    static NikonCameraManager& shared();
    static QString defaultScratchDirectory();
    static bool isSupportedBody(std::uint16_t vendorId, std::uint16_t productId);

    // PTPCameraManaging: properties.
    PTPConnectionState connectionState() const override { return m_connectionState; }
    bool cameraWentAway() const override { return m_cameraWentAway; }
    QString cameraName() const override { return m_cameraName; }
    QString cameraManufacturer() const override { return m_cameraManufacturer; }
    std::optional<QString> lastErrorMessage() const override { return m_lastErrorMessage; }
    std::vector<CameraItem> items() const override { return m_items; }
    QImage lastCapturedImage() const override { return {}; }
    int savedPhotoCount() const override { return m_savedPhotoCount; }
    QStringList savedPhotoURLs() const override { return m_savedPhotoURLs; }
    bool isDownloading() const override { return m_isDownloading; }
    /// No option lists: the body is set on itself, not from here.
    const CameraSettingLabels& settingLabels() const override { return m_settingLabels; }
    int failedPhotoCount() const override { return int(m_heldHandles.size()); }
    std::optional<QString> lastPhotoFailure() const override { return m_lastPhotoFailure; }

    // PTPCameraManaging: operations.
    void startAutoMonitor() override;
    void startSearching() override;
    void stopSearching() override;
    void disconnect() override;
    void takePicture() override;
    /// The poller brings every picture in: the same as `takePicture()`.
    void captureAndDownload() override;
    void setAperture(const QString& label) override;
    void setShutterSpeed(const QString& label) override;
    void setISO(const QString& label) override;
    void setWhiteBalance(const QString& label) override;
    /// The body's image quality is not among the settings this manager drives: refused with a message.
    void setImageQuality(const QString& label) override;
    void refreshAllSettings() override;
    QStringList ptpScratchOrphanURLs() const override;
    void refreshScratchFolder() override;
    /// Deletes a file of the scratch folder; paths elsewhere are left alone.
    void removeScratchFile(const QString& path) override;
    void clearScratchFolder() override;
    QFuture<std::expected<QString, QString>> download(const CameraItem& item) override;
    void retryFailedPhotos() override;

    /// The scratch folder in use.
    const QString& scratchDirectory() const { return m_scratch.path(); }
    /// The camera the manager serves, or none.
    std::shared_ptr<CameraDevice> connectedCamera() const { return m_connectedCamera; }
    std::shared_ptr<NikonCameraController> currentController() const { return m_controller; }
    bool isPolling() const { return m_eventPollingTask.has_value(); }
    /// Pictures whose download failed and wait in the body for the next attempt.
    QList<std::uint32_t> pendingRetries() const { return m_retryHandles.keys(); }

    /// Device jobs, background jobs and requests to the camera device not yet
    /// answered; for tests that run the manager on a virtual clock.
    int jobsInFlight() const { return m_worker->inFlight() + m_background->inFlight() + m_deviceRequests; }

    // The coroutines behind the operations, for callers that wait for the end.
    Co::Task<> takePictureTask();
    Co::Task<> pollOnce();
    Co::Task<> refreshAllSettingsTask();
    Co::Task<> setPropertyTask(std::uint16_t code, bool wide, std::optional<std::uint32_t> value, QString label);
    Co::Task<std::expected<QString, QString>> downloadItemTask(CameraItem item);

signals:
    // The connection notifications; the manager is their object.
    void nikonCameraStateChanged(const QVariantMap& userInfo);
    void nikonCameraConnected(const QVariantMap& userInfo);
    void nikonCameraDisconnected();

private:
    template <typename F>
    auto onDevice(F& job)
    {
        return Co::runOn(*m_worker, this, job);
    }
    template <typename F>
    auto inBackground(F& job)
    {
        return Co::runOn(*m_background, this, job);
    }
    template <typename T>
    auto fromCamera(QFuture<T>& request)
    {
        return Co::result(request, this, &m_deviceRequests);
    }
    template <typename T>
    void spawn(Co::Task<T> task, std::stop_token stop = {})
    {
        m_scope.spawn(std::move(task), std::move(stop));
    }

    void setConnectionState(const PTPConnectionState& state);
    void setLastErrorMessage(std::optional<QString> message);
    void setIsDownloading(bool on);
    /// The text of a raw value of one of the four settings, as the value tables write it.
    static QString bodyLabel(std::uint16_t code, std::uint32_t raw);

    // Discovery and connection.
    void deviceBrowserDidAdd(const std::shared_ptr<CameraDevice>& device, bool moreComing);
    void deviceBrowserDidRemove(const std::shared_ptr<CameraDevice>& device, bool moreGoing);
    void accept(const std::shared_ptr<CameraDevice>& device);
    /// The served body was unplugged, switched off or closed its session: disconnect, said as
    /// its going until a body is opened again, then serve another body already present.
    void servedCameraLeft();
    /// Offers the bodies the browser already knows (one that came while another was served).
    void offerPresentDevices();
    void deviceDidOpenSession(const std::optional<CameraDeviceError>& error);
    Co::Task<> runSetup(std::shared_ptr<NikonCameraController> controller, std::uint64_t generation);
    /// Lets the served camera go: loops stop, its session closes.
    void releaseCamera();

    // Capture, polling and download.
    void startEventPolling();
    Co::Task<> pollLoop(std::uint64_t generation);
    Co::Task<> handleNewObject(std::uint32_t handle);
    void downloadFailed(std::uint32_t handle, const QString& description);

    // Published state.
    PTPConnectionState m_connectionState = PTPConnectionState::disconnected();
    bool m_cameraWentAway = false;
    QString m_cameraName;
    QString m_cameraManufacturer;
    std::optional<QString> m_lastErrorMessage;
    std::vector<CameraItem> m_items;
    int m_savedPhotoCount = 0;
    QStringList m_savedPhotoURLs;
    bool m_isDownloading = false;
    CameraSettingLabels m_settingLabels;
    std::optional<QString> m_lastPhotoFailure;

    // The machinery.
    Dependencies m_deps;
    std::shared_ptr<DeviceBrowser> m_deviceBrowser;
    std::shared_ptr<Scheduler> m_scheduler;
    ScratchFolder m_scratch;
    std::unique_ptr<DeviceWorker> m_worker;
    std::unique_ptr<BackgroundJobs> m_background;
    Co::Scope m_scope;
    int m_deviceRequests = 0;
    bool m_openPending = false;

    bool m_isAutoMonitoring = false;
    /// The manager takes the browser's reports (the browser itself is shared and keeps running).
    bool m_isSearching = false;

    // The served camera.
    std::shared_ptr<CameraDevice> m_connectedCamera;
    std::shared_ptr<PTPSession> m_ptpSession;
    std::shared_ptr<NikonCameraController> m_controller;
    /// Grows with each camera served and each release, so a sequence of an
    /// earlier session never changes the state of a later one.
    std::uint64_t m_generation = 0;
    std::optional<std::stop_source> m_eventPollingTask;
    std::optional<std::stop_source> m_setupStop;
    QSet<std::uint32_t> m_pendingDownloadHandles;
    /// Failed downloads still in the body, with their attempts so far.
    QMap<std::uint32_t, int> m_retryHandles;
    /// Given up after `kMaxDownloadAttempts`; kept in the body until the operator retries.
    QList<std::uint32_t> m_heldHandles;
};
