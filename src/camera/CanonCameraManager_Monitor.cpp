// Device monitoring, search, disconnect and the device callbacks.
#include "camera/CanonCameraManager.h"

#include "camera/CameraCatalogue.h"
#include "foundation/Log.h"
#include "foundation/StandardOutput.h"

namespace {

constexpr std::uint16_t kCanonVendorId = 0x04A9;

// Leaving remote mode and closing the session must not hold up a disconnect:
// the camera may already be gone.
constexpr PtpTimeouts kTeardownTimeouts{std::chrono::milliseconds(1000), 2'000'000};

QString upperHex(std::uint32_t value)
{
    return QString::number(value, 16).toUpper();
}

QString nameOrNil(const CameraDeviceDescription& device)
{
    return device.name.isEmpty() ? QStringLiteral("nil") : device.name;
}

} // namespace

void CanonCameraManager::startAutoMonitor()
{
    if (m_isAutoMonitoring)
        return;
    m_isAutoMonitoring = true;
    Log::shared().info("ptp", QStringLiteral("startAutoMonitor \u2014 browser running for app lifetime"));
    if (m_connectionState.kind() != PTPConnectionState::Kind::connected)
        setConnectionState(PTPConnectionState::searching());
    if (m_deviceBrowser)
        m_deviceBrowser->start();
    startScratchRefreshLoop();
}

void CanonCameraManager::startSearching()
{
    using Kind = PTPConnectionState::Kind;
    const Kind kind = m_connectionState.kind();
    if (kind == Kind::searching || kind == Kind::connecting || kind == Kind::connected)
        return;
    setConnectionState(PTPConnectionState::searching());
    const std::uint32_t mask = m_deviceBrowser ? m_deviceBrowser->deviceTypeMask() : CameraBrowser::kLocalCameraMask;
    Log::shared().debug("ptp", QStringLiteral("startSearching \u2014 browsedDeviceTypeMask=0x") + QString::number(mask, 16));
    if (!m_deviceBrowser)
        return;
    const bool wasBrowsing = m_deviceBrowser->isBrowsing();
    m_deviceBrowser->start();
    // A browser that already runs reports nothing new: a camera that failed to open is tried again here.
    if (wasBrowsing)
        offerPresentDevices();
}

void CanonCameraManager::stopSearching()
{
    if (m_deviceBrowser)
        m_deviceBrowser->stop();
    m_isAutoMonitoring = false;
    if (m_connectionState.kind() == PTPConnectionState::Kind::searching)
        setConnectionState(PTPConnectionState::disconnected());
}

void CanonCameraManager::disconnect()
{
    cancel(m_eventPollingTask);
    cancel(m_handleCollectorTask);
    cancel(m_handleDownloaderTask);
    emit runningChanged();
    releaseCamera();
    setConnectionState(m_isAutoMonitoring ? PTPConnectionState::searching() : PTPConnectionState::disconnected());
    m_cameraName.clear();
    m_cameraManufacturer.clear();
    emit connectionChanged();
    m_items.clear();
    clearCameraRollDownloads();
    m_knownItemIDs.clear();
    m_receivedThumbnailIDs.clear();
    emit itemsChanged();
    setHandles({}, {});
    m_downloadedHandles.clear();
    m_failedTransferHandles.clear();
    m_knownObjectHandles.clear();
    m_knownObjectsSeeded = false;
    m_downloadAttempts.clear();
    if (!m_failedHandles.isEmpty()) {
        m_failedHandles.clear();
        emit failuresChanged();
    }
}

void CanonCameraManager::releaseCamera()
{
    // Whatever an earlier session's sequences do from now on, they change nothing.
    ++m_sessionGeneration;
    if (m_setupStop)
        m_setupStop->request_stop();
    m_setupStop.reset();

    auto controller = std::exchange(m_controller, nullptr);
    auto camera = std::exchange(m_connectedCamera, nullptr);
    auto transport = std::exchange(m_transport, nullptr);
    m_ptpSession.reset();
    const bool unlock = std::exchange(m_uiLocked, false);
    m_catalogue->clear();
    if (transport)
        transport->setEventHandler({});
    if (!controller && !camera)
        return;
    // In this order, while the device is still there: the body's own controls
    // are given back, it leaves remote mode, and only then the session closes.
    m_worker->submit([controller, camera, transport, unlock] {
        if (transport)
            transport->setTimeouts(kTeardownTimeouts);
        if (controller) {
            if (unlock)
                controller->resetUILock();
            controller->leaveRemoteMode();
        }
        if (camera && camera->hasOpenSession())
            camera->closeSession();
    });
}

void CanonCameraManager::deviceBrowserDidAdd(const CameraDeviceDescription& device, bool moreComing)
{
    Log& log = Log::shared();
    log.debug("ptp", QStringLiteral("deviceBrowser didAdd: name=") + nameOrNil(device) + QStringLiteral(" vendorID=0x")
            + upperHex(device.vendorId) + QStringLiteral(" productID=0x") + upperHex(device.productId)
            + QStringLiteral(" type=") + QString::number(device.type) + QStringLiteral(" moreComing=")
            + (moreComing ? QStringLiteral("true") : QStringLiteral("false")));
    if (!device.isCamera()) {
        log.debug("ptp", QStringLiteral("  \u2014 skipped: not an ICCameraDevice"));
        return;
    }
    if (device.vendorId != kCanonVendorId) {
        log.debug("ptp", QStringLiteral("  \u2014 skipped: vendorID 0x") + upperHex(device.vendorId) + QStringLiteral(" != Canon 0x04A9"));
        return;
    }
    connectCamera(device);
}

void CanonCameraManager::connectCamera(const CameraDeviceDescription& device)
{
    if (m_connectedCamera) {
        Log::shared().debug("ptp", QStringLiteral("  \u2014 skipped: already connected to a camera"));
        return;
    }
    auto camera = m_deviceBrowser ? m_deviceBrowser->device(device.path) : nullptr;
    if (!camera)
        return; // gone again before its turn
    const QString name = device.name.isEmpty() ? QStringLiteral("Canon Camera") : device.name;
    Log::shared().info("ptp", QStringLiteral("  \u2014 connecting to ") + name);
    setConnectionState(PTPConnectionState::connecting());
    m_cameraName = name;
    m_cameraManufacturer = manufacturerName(device.vendorId);
    emit connectionChanged();
    m_connectedCamera = camera;
    const std::uint64_t generation = ++m_sessionGeneration;
    spawn(openSessionTask(std::move(camera), generation));
}

void CanonCameraManager::offerPresentDevices()
{
    for (const CameraDeviceDescription& device : m_deviceBrowser->devices()) {
        if (m_connectedCamera)
            return;
        if (device.isCamera() && device.vendorId == kCanonVendorId)
            connectCamera(device);
    }
}

void CanonCameraManager::deviceBrowserDidRemove(const CameraDeviceDescription& device, bool)
{
    Log::shared().info("ptp", QStringLiteral("deviceBrowser didRemove: name=") + nameOrNil(device)
            + QStringLiteral(" vendorID=0x") + upperHex(device.vendorId));
    if (m_connectedCamera && m_connectedCamera->description().path == device.path)
        disconnect();
}

void CanonCameraManager::deviceDidRemove(const QString&)
{
    disconnect();
}

void CanonCameraManager::deviceDidCloseSession(const QString& path, const std::optional<QString>&)
{
    // Only the session of the served camera counts: an earlier camera's close, arriving
    // after a new camera was taken up, must not mark the new one disconnected.
    if (!m_connectedCamera || m_connectedCamera->description().path != path)
        return;
    // A closed session answers nothing: its set-up and loops stop here.
    ++m_sessionGeneration;
    if (m_setupStop)
        m_setupStop->request_stop();
    m_setupStop.reset();
    cancel(m_eventPollingTask);
    cancel(m_handleCollectorTask);
    cancel(m_handleDownloaderTask);
    emit runningChanged();
    setConnectionState(PTPConnectionState::disconnected());
}

void CanonCameraManager::deviceDidBecomeReady(const QString&)
{
    refreshCameraRoll();
}

void CanonCameraManager::deviceDidEncounterError(const QString&, const std::optional<QString>& error)
{
    if (error)
        setLastErrorMessage(*error);
}
