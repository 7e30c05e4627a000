// Device monitoring, search, disconnect, the camera device's callbacks and the UI lock that a disconnect undoes.
#include "camera/CanonCameraManager.h"

#include "foundation/Log.h"
#include "foundation/StandardOutput.h"
#include "platform/UsbIds.h"

namespace {

/// Every device the browser reports has a still-image interface: it is a camera.
constexpr std::uint32_t kCameraDeviceType = 1;

// Leaving remote mode must not hold up a disconnect: the camera may already be gone.
constexpr PTPTimeouts kTeardownTimeouts{std::chrono::milliseconds(1000), 2'000'000};

QString upperHex(std::uint32_t value)
{
    return QString::number(value, 16).toUpper();
}

QString nameOrNil(const CameraDevice& device)
{
    const QString name = device.name();
    return name.isEmpty() ? QStringLiteral("nil") : name;
}

} // namespace

void CanonCameraManager::startAutoMonitor()
{
    if (m_isAutoMonitoring)
        return;
    m_isAutoMonitoring = true;
    Log::shared().info("ptp", QStringLiteral("startAutoMonitor \u2014 browser running for app lifetime"));
    // A camera being opened or ready stays so.
    m_connection.search();
    if (m_deviceBrowser) {
        // The browser is shared with the Nikon manager: one it started already reports nothing new.
        const bool wasBrowsing = m_deviceBrowser->isBrowsing();
        m_deviceBrowser->start();
        if (wasBrowsing)
            offerPresentDevices();
    }
    startScratchRefreshLoop();
}

void CanonCameraManager::startSearching()
{
    const CanonConnection::State& state = m_connection.state();
    if (std::holds_alternative<CanonConnection::Opening>(state)
        || std::holds_alternative<CanonConnection::Ready>(state))
        return;
    // Searching already (after "Disconnect" while the browser runs for the program's life):
    // the state stays, but the cameras on the bus are offered again below.
    m_connection.search();
    Log::shared().debug("ptp",
        QStringLiteral("startSearching \u2014 browsedDeviceTypeMask=0x") + QString::number(kBrowsedDeviceTypeMask, 16));
    if (!m_deviceBrowser)
        return;
    const bool wasBrowsing = m_deviceBrowser->isBrowsing();
    m_deviceBrowser->start();
    // A browser that already runs reports nothing new: a camera that failed to open, or one
    // the operator disconnected and that is still plugged in, is tried again here.
    if (wasBrowsing)
        offerPresentDevices();
}

void CanonCameraManager::stopSearching()
{
    if (m_deviceBrowser)
        m_deviceBrowser->stop();
    m_isAutoMonitoring = false;
    m_connection.stopSearching();
}

void CanonCameraManager::disconnect()
{
    m_tether.stopCameraLoops();
    releaseCamera(m_isAutoMonitoring ? CanonConnection::After{CanonConnection::Searching{}}
                                     : CanonConnection::After{CanonConnection::Disconnected{}});
    m_cameraName.clear();
    m_cameraManufacturer.clear();
    emit connectionChanged();
    m_roll.forgetItems();
    clearCameraRollDownloads();
    emit itemsChanged();
    m_tether.setHandles({}, {});
    forgetObjects();
}

void CanonCameraManager::releaseCamera(CanonConnection::After after)
{
    m_roll.forgetThumbnails();
    auto controller = m_connection.controller();
    auto camera = std::exchange(m_connectedCamera, nullptr);
    const bool unlock = std::exchange(m_uiLocked, false);
    if (camera)
        QObject::disconnect(camera.get(), nullptr, this, nullptr);
    // Whatever an earlier session's sequences do from now on, they change nothing.
    if (m_connection.letGo(std::move(after)))
        m_executor.requestAnswered(); // its answer no longer comes here
    if (!camera)
        return;
    m_tearingDown.insert(camera.get());
    spawn(teardown(std::move(controller), std::move(camera), unlock));
}

void CanonCameraManager::handBack(const std::shared_ptr<CanonCameraController>& controller,
    const std::shared_ptr<PTPTransport>& transport, bool unlock)
{
    if (transport)
        transport->setTimeouts(kTeardownTimeouts);
    if (unlock)
        controller->resetUILock();
    controller->leaveRemoteMode();
}

Co::Task<> CanonCameraManager::teardown(
    std::shared_ptr<CanonCameraController> controller, std::shared_ptr<CameraDevice> camera, bool unlock)
{
    // In this order, while the device is still there: the body's own controls
    // are given back, it leaves remote mode, and only then the session closes.
    if (controller) {
        const auto leave
            = [controller, transport = camera->ptpTransport(), unlock] { handBack(controller, transport, unlock); };
        co_await m_executor.onDevice(leave);
    }
    // Also closes a session that is still being opened, as soon as it is open.
    camera->requestCloseSession();
    m_tearingDown.remove(camera.get());
    // Asked for again while it was let go ("Search for Camera" at once after "Disconnect"): its
    // session opens after the close, on the device's own worker.
    if (std::exchange(m_connectAfterTeardown, nullptr) == camera && !m_connectedCamera && !camera->isRemoved())
        connectCamera(camera);
}

void CanonCameraManager::deviceBrowserDidAdd(const std::shared_ptr<CameraDevice>& device, bool moreComing)
{
    Log& log = Log::shared();
    log.debug("ptp",
        QStringLiteral("deviceBrowser didAdd: name=") + nameOrNil(*device) + QStringLiteral(" vendorID=0x")
            + upperHex(device->usbVendorID()) + QStringLiteral(" productID=0x") + upperHex(device->usbProductID())
            + QStringLiteral(" type=") + QString::number(kCameraDeviceType) + QStringLiteral(" moreComing=")
            + (moreComing ? QStringLiteral("true") : QStringLiteral("false")));
    if (device->usbVendorID() != UsbIds::canonVendor) {
        log.debug("ptp",
            QStringLiteral("  \u2014 skipped: vendorID 0x") + upperHex(device->usbVendorID())
                + QStringLiteral(" != Canon 0x")
                + QString::number(UsbIds::canonVendor, 16).toUpper().rightJustified(4, QLatin1Char('0')));
        return;
    }
    connectCamera(device);
}

void CanonCameraManager::connectCamera(const std::shared_ptr<CameraDevice>& device)
{
    if (m_connectedCamera) {
        Log::shared().debug("ptp", QStringLiteral("  \u2014 skipped: already connected to a camera"));
        return;
    }
    // Its session is still open until its teardown closes it: an open asked now would be dropped.
    if (m_tearingDown.contains(device.get())) {
        m_connectAfterTeardown = device;
        return;
    }
    const QString name = device->name().isEmpty() ? QStringLiteral("Canon Camera") : device->name();
    Log::shared().info("ptp", QStringLiteral("  \u2014 connecting to ") + name);
    const std::uint64_t generation = m_connection.open();
    m_cameraWentAway = false;
    m_cameraName = name;
    m_cameraManufacturer = manufacturerName(device->usbVendorID());
    emit connectionChanged();
    m_connectedCamera = device;
    CameraDevice* camera = device.get();
    // The answer names its opening: one that comes for an opening let go meanwhile is refused.
    connect(camera, &CameraDevice::didOpenSession, this,
        [this, generation](const std::optional<CameraDeviceError>& error) { deviceDidOpenSession(generation, error); });
    connect(camera, &CameraDevice::didCloseSession, this, &CanonCameraManager::deviceDidCloseSession);
    connect(camera, &CameraDevice::didRemove, this, &CanonCameraManager::deviceDidRemove);
    connect(camera, &CameraDevice::didReceivePTPEvent, this, &CanonCameraManager::handleRawPTPEvent);
    connect(camera, &CameraDevice::didAddItems, this, &CanonCameraManager::camerasItemsAdded);
    connect(camera, &CameraDevice::didRemoveItems, this, &CanonCameraManager::camerasItemsRemoved);
    connect(camera, &CameraDevice::deviceDidBecomeReadyWithCompleteContentCatalog, this,
        &CanonCameraManager::deviceDidBecomeReady);
    m_executor.requestSent();
    device->requestOpenSession();
}

void CanonCameraManager::offerPresentDevices()
{
    for (const std::shared_ptr<CameraDevice>& device : m_deviceBrowser->devices()) {
        if (m_connectedCamera)
            return;
        if (device->usbVendorID() == UsbIds::canonVendor && !device->isRemoved())
            connectCamera(device);
    }
}

void CanonCameraManager::deviceBrowserDidRemove(const std::shared_ptr<CameraDevice>& device, bool)
{
    Log::shared().info("ptp",
        QStringLiteral("deviceBrowser didRemove: name=") + nameOrNil(*device) + QStringLiteral(" vendorID=0x")
            + upperHex(device->usbVendorID()));
    if (device == m_connectedCamera)
        cameraLeft();
}

void CanonCameraManager::deviceDidRemove()
{
    cameraLeft();
}

void CanonCameraManager::cameraLeft()
{
    // Said as such until a camera is opened again: not the operator's "Disconnect".
    m_cameraWentAway = true;
    disconnect();
}

void CanonCameraManager::deviceDidCloseSession(const std::optional<CameraDeviceError>&)
{
    // Without an open session it is the close of the one before, let go and asked for again
    // ("Search for Camera" at once after "Disconnect"): the opening goes on.
    if (!m_connection.controller())
        return;
    // A closed session answers nothing: its set-up and loops stop here, so that
    // a set-up still under way cannot mark the camera connected afterwards.
    m_tether.stopCameraLoops();
    // Its controller goes with it: the camera stays served until it is let go, but nothing
    // is sent over a link that has ended.
    m_connection.letGo(CanonConnection::Disconnected{});
}

void CanonCameraManager::deviceDidBecomeReady()
{
    StandardOutput::printLine(QStringLiteral("[IC] deviceDidBecomeReady withCompleteContentCatalog"));
    refreshItems();
}

Co::Task<bool> CanonCameraManager::sendUILock(std::shared_ptr<CanonCameraController> controller, bool lock)
{
    // Marked before it is sent: a disconnect while the lock is on its way must still give the controls back.
    if (lock)
        m_uiLocked = true;
    const auto job = [controller, lock] { return lock ? controller->setUILock() : controller->resetUILock(); };
    const bool accepted = co_await m_executor.onDevice(job);
    if (!lock && accepted && controller == m_connection.controller())
        m_uiLocked = false;
    co_return accepted;
}
