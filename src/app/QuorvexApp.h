#pragma once

#include "app/MainWindow.h"
#include "foundation/LogLevel.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>

class ICCCameraManager;
class InstanceChannel;
class LocalPhotosManager;
class PTPCameraManaging;
class SFTPQueueManager;
class UploadManager;

/// The application: runs the start-up sequence, owns the long-lived objects
/// for the life of the process, opens the main window and handles opened URLs.
class QuorvexApp final : public QObject {
    Q_OBJECT
public:
    explicit QuorvexApp(QObject* parent = nullptr);
    ~QuorvexApp() override;

    /// Registered defaults, the camera-source migration, the log level, the
    /// three sinks and the session banner, in that order; then the program's
    /// folders that others could enter are closed to them.
    static void startUp();
#if QUORVEX_TEST_HOOKS
    /// Adds the simulated devices named in QUORVEX_SIMULATED_DEVICES to the
    /// system's device browser (`scripts/run --demo`); before the camera manager
    /// is made. Only in builds with the test hooks.
    static void registerSimulatedDevices();
#endif

    /// The level stored under `SettingsKeys::logLevel`; info when absent or not 0, 1 or 2.
    static LogLevel storedLogLevel();

    /// One line describing the running system for the banner.
    static QString systemInfo();

    /// Removes the old image cache from the caches folder.
    static void cleanupOldCache();

    /// Shows the main window and runs the start task.
    void showMainWindow();
    MainWindow* mainWindow() const
    {
        return m_window;
    }

    /// Reads each opened URL as a login code.
    void openURLs(const QStringList& urls);

    /// Un-minimizes, raises and activates the main window.
    void bringMainWindowToFront();

    /// Takes the messages later copies forward over `channel`.
    void listenTo(InstanceChannel& channel);

    /// The message a later copy sends for a URL it was asked to open.
    static QString openMessage(const QString& url);

    /// One forwarded message: a URL opened while this copy runs is read as a
    /// login code and brings the main window to the front.
    void handleForwardedMessage(const QString& message);

    UploadManager& uploadManager() const
    {
        return *m_uploadManager;
    }
    SFTPQueueManager& sftpQueueManager() const
    {
        return *m_sftpQueueManager;
    }
    ICCCameraManager& iccCameraManager() const
    {
        return *m_iccCameraManager;
    }
    LocalPhotosManager& localPhotosManager() const
    {
        return *m_localPhotosManager;
    }

    /// The camera manager the camera window shows and the start task starts.
    void setCameraManager(PTPCameraManaging* camera)
    {
        m_camera = camera;
    }
    /// The Nikon manager, started with the Canon one and shown while its body is connected.
    void setNikonCameraManager(PTPCameraManaging* nikon)
    {
        m_nikon = nikon;
    }

    /// The wait before the HTTP queue starts at launch (10 seconds).
    void setHttpStartDelay(std::chrono::milliseconds delay)
    {
        m_httpStartDelay = delay;
    }
    /// Whether the HTTP queue is waiting out that delay before it starts.
    bool isQueueStartPending() const
    {
        return m_queueStartPending;
    }

signals:
    void queueStartPendingChanged(bool pending);

private:
    void runStartTask();
    void startSftpQueue();
    /// The camera managers look for USB cameras exactly while the camera source is the USB
    /// camera: from the start task on, a change of the setting takes effect at once.
    void followCameraSource();

    // Made after the log sinks are installed, once per process.
    std::unique_ptr<ICCCameraManager> m_iccCameraManager;
    std::unique_ptr<LocalPhotosManager> m_localPhotosManager;
    std::unique_ptr<UploadManager> m_uploadManager;
    std::unique_ptr<SFTPQueueManager> m_sftpQueueManager;
    PTPCameraManaging* m_camera = nullptr;
    PTPCameraManaging* m_nikon = nullptr;
    QPointer<MainWindow> m_window;
    std::chrono::milliseconds m_httpStartDelay{10'000};
    bool m_queueStartPending = false;
    bool m_followsCameraSource = false;
};
