// State, notifications, discovery and connection of the Nikon manager.
#include "camera/NikonCameraManager.h"

#include "camera/CameraBrowser.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "platform/UsbIds.h"

#include <QCoreApplication>

#include <algorithm>

namespace {

// No prefix and no padding: 0x00AB becomes "ab".
QString lowerHex(std::uint32_t value)
{
    return QString::number(value, 16);
}

} // namespace

// Empty dependencies are replaced by the system scheduler, the system sleeper and the default
// scratch directory. The browser has no replacement: without one the manager can enter the
// searching state, but no body is reported to it.
NikonCameraManager::NikonCameraManager(Dependencies dependencies, QObject* parent)
    : PTPCameraManaging(parent)
    , m_deps(std::move(dependencies))
    , m_deviceBrowser(m_deps.browser)
    , m_scheduler(m_deps.scheduler ? m_deps.scheduler : Scheduler::system())
    , m_scratch(m_deps.scratchDirectory.isEmpty() ? defaultScratchDirectory() : m_deps.scratchDirectory)
    , m_worker(std::make_unique<DeviceWorker>())
    , m_background(std::make_unique<BackgroundJobs>(1))
{
    if (!m_deps.sleeper)
        m_deps.sleeper = Sleeper::system();
    if (m_deviceBrowser) {
        // Connected for the manager's whole life; m_isSearching decides whether a reported body is
        // taken.
        connect(m_deviceBrowser.get(), &DeviceBrowser::deviceAdded, this, &NikonCameraManager::deviceBrowserDidAdd);
        connect(
            m_deviceBrowser.get(), &DeviceBrowser::deviceRemoved, this, &NikonCameraManager::deviceBrowserDidRemove);
    }
}

NikonCameraManager::~NikonCameraManager()
{
    if (m_eventPollingTask)
        m_eventPollingTask->request_stop();
    // The coroutines go before the worker and the background jobs they wait on.
    m_scope.destroyAll();
    m_worker.reset();
    m_background.reset();
    if (m_connectedCamera) {
        // The signals are cut before the close request, or didCloseSession could call into a
        // manager that is being destroyed.
        QObject::disconnect(m_connectedCamera.get(), nullptr, this, nullptr);
        m_connectedCamera->requestCloseSession();
    }
}

NikonCameraManager& NikonCameraManager::shared()
{
    // Made on the first call, which must come after the application object exists, because that
    // becomes its parent and deletes it. The static is only a pointer, so nothing is destroyed a
    // second time at exit.
    static NikonCameraManager* const manager
        = new NikonCameraManager(Dependencies{CameraBrowser::shared(), {}, {}, {}}, QCoreApplication::instance());
    return *manager;
}

QString NikonCameraManager::defaultScratchDirectory()
{
    return Paths::documentsDirectory() + QStringLiteral("/NikonScratch");
}

bool NikonCameraManager::isSupportedBody(std::uint16_t vendorId, std::uint16_t productId)
{
    // Product numbers are unique only within a vendor, so both must match.
    return vendorId == UsbIds::nikonVendor
        && std::ranges::find(UsbIds::supportedNikonProducts, productId) != UsbIds::supportedNikonProducts.end();
}

// State.

void NikonCameraManager::setConnectionState(const PTPConnectionState& state)
{
    if (state == m_connectionState)
        return;
    // The new state is stored before the signals go out, so a slot that asks for it gets the new
    // value. From connecting to connected, three signals follow: connectionChanged,
    // nikonCameraStateChanged and nikonCameraConnected.
    const PTPConnectionState previous = std::exchange(m_connectionState, state);
    emit connectionChanged();
    emit nikonCameraStateChanged(QVariantMap{{QStringLiteral("state"), connectionStateText(state)}});
    const bool isConnected = state.kind() == PTPConnectionState::Kind::connected;
    const bool wasConnected = previous.kind() == PTPConnectionState::Kind::connected;
    if (isConnected && !wasConnected) {
        emit nikonCameraConnected(QVariantMap{
            {QStringLiteral("name"), m_cameraName}, {QStringLiteral("manufacturer"), m_cameraManufacturer}});
    }
    if (wasConnected && !isConnected)
        emit nikonCameraDisconnected();
}

void NikonCameraManager::setLastErrorMessage(std::optional<QString> message)
{
    // Sent even when the text is the same, so the same failure twice in a row is announced twice.
    m_lastErrorMessage = std::move(message);
    emit lastErrorMessageChanged();
}

void NikonCameraManager::setIsDownloading(bool on)
{
    if (on == m_isDownloading)
        return;
    m_isDownloading = on;
    emit isDownloadingChanged();
}

// Discovery.

void NikonCameraManager::startAutoMonitor()
{
    if (m_isAutoMonitoring)
        return;
    m_isAutoMonitoring = true;
    startSearching();
}

void NikonCameraManager::startSearching()
{
    using Kind = PTPConnectionState::Kind;
    const Kind kind = m_connectionState.kind();
    // A search can also start from the error state, which is how a body that failed to open is
    // tried again.
    if (kind == Kind::searching || kind == Kind::connecting || kind == Kind::connected)
        return;
    setConnectionState(PTPConnectionState::searching());
    // Set before the browser starts, because deviceBrowserDidAdd drops devices reported while it
    // is false.
    m_isSearching = true;
    if (m_deviceBrowser) {
        // Must be asked before start(), after which it no longer tells whether the browser was
        // running already.
        const bool wasBrowsing = m_deviceBrowser->isBrowsing();
        m_deviceBrowser->start();
        // A browser already running (for the Canon manager too) reports nothing new.
        if (wasBrowsing)
            offerPresentDevices();
    }
    Log::shared().info("nikon", QStringLiteral("deviceBrowser started"));
}

void NikonCameraManager::stopSearching()
{
    // The browser is shared with the Canon manager: this manager only stops listening.
    m_isSearching = false;
    // Only a bare search falls back to disconnected; a body that is being opened or served is
    // kept.
    if (m_connectionState.kind() == PTPConnectionState::Kind::searching)
        setConnectionState(PTPConnectionState::disconnected());
}

void NikonCameraManager::deviceBrowserDidAdd(const std::shared_ptr<CameraDevice>& device, bool)
{
    const QString name = device->name();
    Log& log = Log::shared();
    log.debug("nikon",
        QStringLiteral("didAdd: name=") + (name.isEmpty() ? QStringLiteral("nil") : name) + QStringLiteral(" vendor=0x")
            + lowerHex(device->usbVendorID()) + QStringLiteral(" product=0x") + lowerHex(device->usbProductID()));
    // Devices of other vendors are dropped here after the debug line, while an unsupported Nikon
    // body gets a log line of its own below.
    if (!m_isSearching || device->usbVendorID() != UsbIds::nikonVendor)
        return;
    if (!isSupportedBody(device->usbVendorID(), device->usbProductID())) {
        log.info("nikon",
            QStringLiteral("skipping unsupported Nikon product 0x") + lowerHex(device->usbProductID())
                + QStringLiteral(" \u2014 add to whitelist if you want to try it"));
        return;
    }
    accept(device);
}

void NikonCameraManager::offerPresentDevices()
{
    if (!m_deviceBrowser || !m_isSearching)
        return;
    for (const std::shared_ptr<CameraDevice>& device : m_deviceBrowser->devices()) {
        // Checked on each round, because accept() sets m_connectedCamera: the first supported body
        // in the list is served and the rest are left.
        if (m_connectedCamera)
            return;
        if (isSupportedBody(device->usbVendorID(), device->usbProductID()) && !device->isRemoved())
            accept(device);
    }
}

void NikonCameraManager::accept(const std::shared_ptr<CameraDevice>& device)
{
    // One body at a time: a second one waits until the first has gone, so the
    // first body's session is never left open behind the manager's back.
    if (m_connectedCamera) {
        // The served body reported again is ignored without a log line.
        if (device != m_connectedCamera)
            Log::shared().info("nikon",
                QStringLiteral("another Nikon body is connected \u2014 ") + device->path()
                    + QStringLiteral(" waits until it is unplugged"));
        return;
    }
    m_connectedCamera = device;
    // Coroutines started for an earlier body compare their number with this one and give up.
    ++m_generation;
    m_cameraWentAway = false;
    m_cameraName = device->name().isEmpty() ? QStringLiteral("Nikon Camera") : device->name();
    m_cameraManufacturer = QStringLiteral("Nikon");
    // Announces the new name and the cleared m_cameraWentAway, apart from the change of state that
    // follows.
    emit connectionChanged();
    setConnectionState(PTPConnectionState::connecting());
    CameraDevice* camera = device.get();
    connect(camera, &CameraDevice::didOpenSession, this, &NikonCameraManager::deviceDidOpenSession);
    // The body closed its session by itself (switched off): said as its going.
    connect(camera, &CameraDevice::didCloseSession, this, [this] {
        m_cameraWentAway = true;
        disconnect();
    });
    connect(camera, &CameraDevice::didRemove, this, &NikonCameraManager::servedCameraLeft);
    // The pending open counts as one device request. Whichever comes first, the answer in
    // deviceDidOpenSession or releaseCamera, clears the flag and takes the one back, so the count
    // drops once. Both are set before the request, and the slots are connected by then, so an
    // immediate answer is handled as well.
    m_openPending = true;
    ++m_deviceRequests;
    device->requestOpenSession();
}

void NikonCameraManager::deviceBrowserDidRemove(const std::shared_ptr<CameraDevice>& device, bool)
{
    // Only the served body's leaving ends the connection.
    if (device == m_connectedCamera) {
        servedCameraLeft();
        return;
    }
    // The device's own didRemove may have released the body already; then the removal lands here
    // and the next supported body gets its turn.
    if (!m_connectedCamera)
        offerPresentDevices();
}

void NikonCameraManager::servedCameraLeft()
{
    // The body's didRemove and the browser's deviceRemoved can both report one unplugging; after
    // the first, nothing is left to do.
    if (!m_connectedCamera)
        return;
    // Said as such until a body is opened again: not the operator's "Disconnect".
    m_cameraWentAway = true;
    // m_cameraWentAway is set before this call because disconnect() emits signals whose slots may
    // read it. disconnect() leaves the flag as it is, and accept() clears it.
    disconnect();
    // Another supported body that came meanwhile is served now.
    offerPresentDevices();
}

// Connection.

void NikonCameraManager::deviceDidOpenSession(const std::optional<CameraDeviceError>& error)
{
    if (std::exchange(m_openPending, false))
        --m_deviceRequests;
    const std::shared_ptr<CameraDevice> device = m_connectedCamera;
    if (!device)
        return;
    const std::shared_ptr<PTPTransport> transport = device->ptpTransport();
    // An open session without a transport cannot be used, so it is treated as a failure even when
    // no error was given.
    if (error || !transport) {
        const QString message = error ? error->localizedDescription() : CameraDeviceError::gone().message;
        // The body is let go, so plugging it in again or searching again retries it.
        releaseCamera();
        // Unlike disconnect(), this path keeps the camera's name and ends in the error state with
        // the message.
        setConnectionState(PTPConnectionState::error(message));
        setLastErrorMessage(message);
        return;
    }
    // The name can differ once the session is open. The state does not change here, so the signal
    // is sent directly.
    if (!device->name().isEmpty() && device->name() != m_cameraName) {
        m_cameraName = device->name();
        emit connectionChanged();
    }
    m_ptpSession = std::make_shared<PTPSession>(transport, m_deps.sleeper);
    m_controller = std::make_shared<NikonCameraController>(m_ptpSession);
    m_setupStop.emplace();
    // The generation is passed by value, so the set-up keeps the number of the body it was started
    // for.
    spawn(runSetup(m_controller, m_generation), m_setupStop->get_token());
}

Co::Task<> NikonCameraManager::runSetup(std::shared_ptr<NikonCameraController> controller, std::uint64_t generation)
{
    const std::stop_token stop = co_await Co::stopToken();
    const auto initialize = [controller] { controller->initializeSession(); };
    // The controller parameter keeps the object alive across the waits, even if releaseCamera
    // drops m_controller. If accept() made the generation 5, an unplugging raises it to 6, and the
    // set-up started with 5 returns at the next check.
    co_await onDevice(initialize);
    // Unplugged or replaced meanwhile: this set-up has nothing left to set up.
    if (generation != m_generation || stop.stop_requested())
        co_return;
    // Announced before the settings are read, so listeners hear of the connection while the values
    // may still be arriving.
    setConnectionState(PTPConnectionState::connected());
    co_await refreshAllSettingsTask();
    if (generation != m_generation || stop.stop_requested())
        co_return;
    // Polling starts only after the first reading of the settings has ended for the same body.
    startEventPolling();
}

void NikonCameraManager::disconnect()
{
    // Goes first, so slots called by the signals below find no controller or session of the old
    // body.
    releaseCamera();
    // Object handles are valid only within their PTP session, so none may be carried over to the
    // next one.
    m_pendingDownloadHandles.clear();
    m_retryHandles.clear();
    if (!m_heldHandles.isEmpty()) {
        m_heldHandles.clear();
        emit failuresChanged();
    }
    m_cameraName.clear();
    m_cameraManufacturer.clear();
    m_items.clear();
    emit itemsChanged();
    setConnectionState(PTPConnectionState::disconnected());
    // setConnectionState stays silent if the state was disconnected already, yet the name has been
    // cleared, so the signal is sent here in any case.
    emit connectionChanged();
}

void NikonCameraManager::releaseCamera()
{
    // Sends no signal and leaves the connection state to the caller. The number rises even without
    // a camera, which outdates a set-up that is still waiting.
    ++m_generation;
    // Emptying the optional alone would not stop the task, so the stop is requested first.
    if (m_eventPollingTask)
        m_eventPollingTask->request_stop();
    m_eventPollingTask.reset();
    if (m_setupStop)
        m_setupStop->request_stop();
    m_setupStop.reset();
    if (std::exchange(m_openPending, false))
        --m_deviceRequests; // its answer no longer comes here
    m_controller.reset();
    m_ptpSession.reset();
    // The member is emptied first, while the local pointer keeps the device alive for the close
    // request.
    auto camera = std::exchange(m_connectedCamera, nullptr);
    if (!camera)
        return;
    // Written with its class because the manager's own disconnect() hides it. The signals are cut
    // before closing, or didCloseSession would report this release as the body switching itself
    // off.
    QObject::disconnect(camera.get(), nullptr, this, nullptr);
    // Closes a session that is still being opened as soon as it is open.
    camera->requestCloseSession();
}
