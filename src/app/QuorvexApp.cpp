/*
 * Runs the program from its first log line to its running upload queues. startUp() prepares
 * settings and logging and has to come before an object is constructed, because the managers made
 * there expect the log sinks. showMainWindow() hands the window factories that build its pages on
 * the managers owned here, then runs the start task, which follows the camera source and starts
 * the HTTP queue before the SFTP queue. URLs from a second copy arrive as messages and take the
 * same path through openURLs() as URLs opened directly.
 */
#include "app/QuorvexApp.h"

#include "app/MainWindow.h"
#include "foundation/AppEvents.h"
#include "foundation/Bundle.h"
#include "foundation/DefaultsStore.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/PrivateFolders.h"
#include "foundation/RotatingFileLogSink.h"
#include "foundation/StandardOutput.h"
#include "media/LocalPhotosManager.h"
#include "media/phones/ICCCameraManager.h"
#include "media/phones/gphoto2/GPhotoCamera.h"
#include "platform/DeviceBrowser.h"
#include "platform/InstanceChannel.h"
#include "platform/JournalLogSink.h"
#include "platform/LibusbDeviceMonitor.h"
#include "platform/UsbIds.h"
#include "presentation/AppSettingsStore.h"
#include "presentation/ThemeManager.h"
#include "ptp/PTPCameraManaging.h"
#include "service/DeepLinkManager.h"
#include "session/CaptureSessionStore.h"
#include "settings/DiagnosticLogs.h"
#include "sftp/KeychainSecretStore.h"
#include "sftp/KnownHosts.h"
#if QUORVEX_TEST_HOOKS
#include "simulated/SimulatedDevices.h"
#endif
#include "ui/beta/BetaTabView.h"
#include "ui/camera/PTPCameraStatusBanner.h"
#include "ui/folders/FoldersView.h"
#include "ui/folders/UploadBannerView.h"
#include "ui/phones/ICCCameraView.h"
#include "ui/settings/AppSettingsView.h"
#include "ui/sftp/SFTPSettingsView.h"
#include "upload/DestinationRegistry.h"
#include "upload/SFTPQueueManager.h"
#include "upload/UploadManager.h"
#include "workflow/CaptureWorkflow.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QSet>
#include <QSysInfo>
#include <QTimer>
#include <QVBoxLayout>

#include <utility>

namespace {

// Shared by openMessage(), which puts it in front, and handleForwardedMessage(), which takes it
// off, so sender and receiver cannot drift apart. The trailing space is part of it.
const QString kOpenPrefix = QStringLiteral("open ");

// The last argument also cuts text longer than the width, so the result has exactly that many
// characters.
QString paddedBannerLine(const QString& text, int width)
{
    return text.leftJustified(width, QLatin1Char(' '), true);
}

// Phones on the USB bus, and (with the test hooks) the simulated one when QUORVEX_SIMULATED_DEVICES names it.
ICCCameraManager::Backend phoneBackend()
{
    // Devices listed here are offered beside those the USB monitor finds. Without the test hooks
    // the list stays empty.
    std::vector<PhoneDeviceAddress> fixed;
#if QUORVEX_TEST_HOOKS
    // An empty folder name means that no simulated phone was asked for, and nothing is added.
    if (const QString folder = SimulatedDevices::phoneFolderFromEnvironment(Paths::cachesDirectory());
        !folder.isEmpty())
        fixed.push_back(GPhotoCamera::folderDevice(folder, QStringLiteral("Simulated iPhone"),
            QStringLiteral("iPhone (simulated)"), UsbIds::appleVendor, UsbIds::iPhoneProduct));
#endif
    return ICCCameraManager::gphotoBackend(std::make_shared<LibusbDeviceMonitor>(), std::move(fixed));
}

} // namespace

// The managers take references to shared stores or destinations as they are made, so the migration
// in startUp() should already have run.
QuorvexApp::QuorvexApp(QObject* parent)
    : QObject(parent)
    , m_iccCameraManager(std::make_unique<ICCCameraManager>(phoneBackend()))
    , m_localPhotosManager(std::make_unique<LocalPhotosManager>(DefaultsStore::shared()))
    , m_uploadManager(std::make_unique<UploadManager>(DestinationRegistry::shared().primaryHTTP()))
    , m_sftpQueueManager(std::make_unique<SFTPQueueManager>(DestinationRegistry::shared().primarySFTP()))
{
}

QuorvexApp::~QuorvexApp()
{
    // The window goes first, by hand: its pages hold references to the managers, and those are
    // destroyed only after this body ends. The QPointer is null if the window was never made or is
    // already gone, and deleting null does nothing.
    delete m_window;
}

LogLevel QuorvexApp::storedLogLevel()
{
    return DiagnosticLogs::storedLevel(DefaultsStore::shared());
}

QString QuorvexApp::systemInfo()
{
    // The first arg() call fills %1 to %3 together, and the process id then takes the %4 that is
    // left.
    return QStringLiteral("Linux (%1) — %2 %3 — pid=%4")
        .arg(QSysInfo::prettyProductName(), QSysInfo::kernelType(), QSysInfo::kernelVersion())
        .arg(QCoreApplication::applicationPid());
}

void QuorvexApp::startUp()
{
    // Comes before the first read of a setting, so that the reads below can fall back on the
    // registered defaults.
    AppSettingsStore::registerDefaults();
    auto& defaults = DefaultsStore::shared();

    // An older release stored the tethered camera under another name.
    if (defaults.find(SettingsKeys::cameraSource) == QStringLiteral("tethered"))
        defaults.set(SettingsKeys::cameraSource, QStringLiteral("ptpCamera"));

    // Read once and used twice, for the filter and for the banner, so the banner names the level
    // that was really set.
    const LogLevel level = storedLogLevel();
    Log::shared().setMinimumLevel(level);
    // Must come before the banner, or its lines would miss the console, the journal and the log
    // file.
    Log::shared().setSinks(
        {std::make_shared<ConsoleLogSink>(), std::make_shared<OSLogSink>(QString::fromLatin1(Paths::kApplicationId)),
            std::make_shared<RotatingFileLogSink>(Log::defaultLogsFolder(), RotatingFileLogSink::kDefaultMaxFileSize,
                RotatingFileLogSink::kDefaultMaxFiles)});

    const QString rule(72, QChar(0x2550));
    const QString edge = QString(3, QChar(0x2550));
    auto& log = Log::shared();
    log.alwaysWrite("app", rule);
    // Padded to 69 characters, so that the closing edge of 3 brings the line to the 72 of the
    // rule. The title takes 26 of them (edge 3, gap 2, words 21) and 43 spaces follow.
    log.alwaysWrite("app", paddedBannerLine(edge + QStringLiteral("  Quorvex session start"), 69) + edge);
    log.alwaysWrite("app", edge + QStringLiteral("  ") + Bundle::main().versionString());
    log.alwaysWrite("app", edge + QStringLiteral("  ") + systemInfo());
    log.alwaysWrite("app", edge + QStringLiteral("  logLevel=") + label(level));
    log.alwaysWrite("app", rule);

    // Made by an earlier run under a wider umask, or by an older release: closed now.
    for (const QString& folder : PrivateFolders::narrowOwnFolders())
        log.info("app", QStringLiteral("closed to other users: ") + folder);
}

#if QUORVEX_TEST_HOOKS
void QuorvexApp::registerSimulatedDevices()
{
    // Has to happen before the camera managers are made, so that they find these devices in the
    // browser.
    DeviceBrowser::addSystemMonitor(SimulatedDevices::monitorFromEnvironment());
    SimulatedDevices::registerVideoCameraFromEnvironment();
    // Their cables, pulled and put back by the demo's operator or a test of the program.
    SimulatedDevices::listenForControlFromEnvironment();
}
#endif

void QuorvexApp::cleanupOldCache()
{
    QDir old(Paths::cachesDirectory() + QStringLiteral("/ImageResources"));
    if (!old.exists())
        return;
    // Once the folder is gone, later starts leave at the check above. A removal that fails prints
    // nothing and is tried again at the next start.
    if (old.removeRecursively()) {
        StandardOutput::printLine(QStringLiteral("[Cleanup] Removed old Caches/ImageResources"));
    }
}

// May be called again: an existing window is only brought to the front, and one that was deleted
// is made anew, because the QPointer has turned null. The camera managers must be set before the
// first call, since the window receives the pointers as they are at that moment. The factories
// capture this, which is sound as long as the destructor deletes the window.
void QuorvexApp::showMainWindow()
{
    if (!m_window)
        m_window = new MainWindow(
            m_camera,
            [this] {
                BetaTabView::Destinations destinations;
                destinations.phones = [this] {
                    return new ICCCameraView(*m_iccCameraManager, *m_localPhotosManager, ThemeManager::shared());
                };
                // Read when the row is chosen: other screens may have changed the stored settings.
                destinations.sftp = [] {
                    return ui::makeSFTPSettingsPage(
                        DefaultsStore::shared(), KeychainSecretStore::shared(), KnownHosts::defaultPath());
                };
                // Builds no page: it announces the request through AppEvents, and whoever listens
                // opens the camera sheet.
                destinations.ptpCamera = [] { emit AppEvents::shared().openPTPCameraSheet(); };
                return new BetaTabView(std::move(destinations));
            },
            [this] {
                return new AppSettingsView({DefaultsStore::shared(), AppSettingsStore::shared(), ThemeManager::shared(),
                    DestinationRegistry::shared(), *m_uploadManager, *m_sftpQueueManager, [] {
                        return ui::makeSFTPSettingsPage(
                            DefaultsStore::shared(), KeychainSecretStore::shared(), KnownHosts::defaultPath());
                    }});
            },
            [this](CaptureWorkflow* workflow) {
                // The photos of the session still running are never deleted from the Folders tab.
                QPointer<CaptureWorkflow> running(workflow);
                // The two lambdas are passed instead of their results, so the view can ask for the
                // folder and the held photos at the time it needs them.
                return new FoldersView({DefaultsStore::shared(), *m_uploadManager, *m_sftpQueueManager,
                    [] { return CaptureSessionStore::defaultFolder(); },
                    [running] {
                        // Collected afresh on each call, so photos taken after the tab was built
                        // are included. With no workflow, or once it is destroyed, the set is
                        // empty and nothing is held back.
                        QSet<QString> held;
                        if (running) {
                            for (const CapturedPhoto& photo : running->capturedPhotos())
                                held.insert(photo.fileURL);
                        }
                        return held;
                    }});
            },
            [this] {
                auto* strip = new QWidget;
                auto* column = new QVBoxLayout(strip);
                column->setContentsMargins(0, 0, 0, 0);
                column->setSpacing(4);
                // The camera first, then the cloud queue and the SFTP queue.
                if (m_camera) {
                    // The camera's banner shows while photos come from the USB camera.
                    auto* camera = new PTPCameraStatusBanner(*m_camera);
                    const auto follow = [camera] {
                        camera->setVisible(
                            DefaultsStore::shared().get(SettingsKeys::cameraSource) == QLatin1String("ptpCamera"));
                    };
                    // Sets the first state by hand, because valueChanged reports only later
                    // changes. The connection below has the banner as its context and ends with
                    // it.
                    follow();
                    QObject::connect(
                        &DefaultsStore::shared(), &DefaultsStore::valueChanged, camera, [follow](const QString& key) {
                            if (key == SettingsKeys::cameraSource.view())
                                follow();
                        });
                    column->addWidget(camera);
                }
                // The strip may be built before or during the delay. The current flag is therefore
                // copied first, and the signal carries later changes.
                auto* cloud = new UploadBannerView(*m_uploadManager, UploadBannerProfile::cloud());
                // Not "Not Running" while the queue waits out its start-up delay.
                cloud->setStartsSoon(m_queueStartPending);
                QObject::connect(this, &QuorvexApp::queueStartPendingChanged, cloud, &UploadBannerView::setStartsSoon);
                column->addWidget(cloud);
                column->addWidget(new UploadBannerView(*m_sftpQueueManager, UploadBannerProfile::sftp()));
                return strip;
            },
            nullptr, m_nikon);
    // Shown first, so the window is already up while the start task does its work.
    bringMainWindowToFront();
    runStartTask();
}

// Does nothing before the window exists, so a message forwarded early cannot fail here. A
// minimized window needs showNormal(), as show() would leave it minimized. raise() changes the
// stacking and activateWindow() asks for the focus; the desktop may decline the latter.
void QuorvexApp::bringMainWindowToFront()
{
    if (!m_window)
        return;
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void QuorvexApp::listenTo(InstanceChannel& channel)
{
    connect(&channel, &InstanceChannel::messageReceived, this, &QuorvexApp::handleForwardedMessage);
}

QString QuorvexApp::openMessage(const QString& url)
{
    return kOpenPrefix + url;
}

// Messages without the prefix are ignored. "open QUASKEN:a,b" loses its first 5 characters and
// reaches openURLs() as "QUASKEN:a,b"; the window comes forward even if that turns out not to be a
// login code.
void QuorvexApp::handleForwardedMessage(const QString& message)
{
    if (!message.startsWith(kOpenPrefix))
        return;
    openURLs({message.mid(kOpenPrefix.size())});
    bringMainWindowToFront();
}

void QuorvexApp::runStartTask()
{
    cleanupOldCache();
    // exchange() sets the flag and returns its old value, so only the first call connects. A
    // second connection would run followCameraSource() twice for one change.
    if (!std::exchange(m_followsCameraSource, true)) {
        // Settings, an event profile or an import may change the source while the program runs.
        connect(&DefaultsStore::shared(), &DefaultsStore::valueChanged, this, [this](const QString& key) {
            if (key == SettingsKeys::cameraSource.view())
                followCameraSource();
        });
    }
    if (DefaultsStore::shared().get(SettingsKeys::cameraSource) == QLatin1String("ptpCamera"))
        followCameraSource();
    // A repeated call during the delay stops here, so there is one timer and the queues are not
    // started early.
    if (m_queueStartPending)
        return;
    // A disabled destination never uploads, whatever it says about launch.
    const UploadDestination& http = m_uploadManager->destination();
    // Both flags are needed. With autoStartOnLaunch set but enabled off, the delay is skipped and
    // the SFTP queue gets its turn at once.
    if (http.enabled && http.autoStartOnLaunch) {
        // Set before the signal, so a slot that asks isQueueStartPending() gets the new answer.
        m_queueStartPending = true;
        emit queueStartPendingChanged(true);
        // Runs after 10 seconds unless setHttpStartDelay() changed that, and not at all if this
        // object is destroyed first. Scanning starts before the flag is cleared, so the banner has
        // no gap between "starts soon" and the queue's own state. The SFTP queue follows last.
        QTimer::singleShot(m_httpStartDelay, this, [this] {
            m_uploadManager->startScanning();
            m_queueStartPending = false;
            emit queueStartPendingChanged(false);
            startSftpQueue();
        });
        return;
    }
    startSftpQueue();
}

// Reads the setting itself, so callers need not pass the new value. Both managers are switched
// together, and one that was not set is skipped.
void QuorvexApp::followCameraSource()
{
    const bool usb = DefaultsStore::shared().get(SettingsKeys::cameraSource) == QLatin1String("ptpCamera");
    for (PTPCameraManaging* camera : {m_camera, m_nikon}) {
        if (!camera)
            continue;
        if (usb)
            camera->startAutoMonitor();
        else
            camera->stopSearching();
    }
}

// Called either at the end of the HTTP delay or straight from the start task, when there is no
// delay to wait for. The HTTP queue's settings play no part in whether this one starts.
void QuorvexApp::startSftpQueue()
{
    const UploadDestination& sftp = m_sftpQueueManager->destination();
    if (sftp.enabled && sftp.autoStartOnLaunch)
        m_sftpQueueManager->startScanning();
}

void QuorvexApp::openURLs(const QStringList& urls)
{
    // section() takes the part before the first colon: for "QUASKEN:a,b" that is "QUASKEN".
    for (const QString& url : urls) {
        // Only the scheme: the rest of a login URL is a credential.
        const QString scheme = url.section(QLatin1Char(':'), 0, 0);
        StandardOutput::printLine(QStringLiteral("[DeepLink] Received URL: %1:<redacted>").arg(scheme));
        // A URL that does not parse as a login code ends here, after its log line, and the loop
        // goes on with the next.
        if (auto credentials = LoginQRParser::parse(url)) {
            // Delivered from the event loop, after the current call has returned. The lambda holds
            // its own copy of the credentials, because the local one is gone by then.
            QTimer::singleShot(0, &DeepLinkManager::shared(),
                [credentials] { DeepLinkManager::shared().setPendingLogin(credentials); });
        }
    }
}
