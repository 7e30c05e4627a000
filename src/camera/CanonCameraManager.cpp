// State, construction, notifications and teardown.
#include "camera/CanonCameraManager.h"

#include "camera/CameraBrowser.h"
#include "camera/LiveViewController.h"
#include "foundation/Paths.h"
#include "platform/UsbIds.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSignalBlocker>

// Initialisation follows the header's declaration order: `m_deps` comes first because the browser,
// scratch folder and executor are built from it, and the executor and connection precede
// `m_settings`, which is handed both.
CanonCameraManager::CanonCameraManager(Dependencies dependencies, QObject* parent)
    : PTPCameraManaging(parent)
    , m_deps(std::move(dependencies))
    , m_deviceBrowser(m_deps.browser)
    , m_scratch(m_deps.scratchDirectory.isEmpty() ? saveDirectory() : m_deps.scratchDirectory)
    , m_executor(*this, m_deps.scheduler)
    , m_connection([this](const PTPConnectionState& replaced) { connectionStateChanged(replaced); })
    , m_settings(m_executor, m_connection,
          {[this] { emit settingsChanged(); }, [this] { emit optionsChanged(); },
              [this](const QString& failure) { setLastErrorMessage(failure); }})
{
    if (!m_deps.sleeper)
        m_deps.sleeper = Sleeper::system();
    // The camera is told the free space of the disk its photos go to.
    if (!m_deps.capacity)
        m_deps.capacity = [folder = m_scratch.path()] { return HostCapacity::ofFileSystem(folder); };
    // Without a browser the manager is still built, but no device notification reaches it.
    if (m_deviceBrowser) {
        connect(m_deviceBrowser.get(), &DeviceBrowser::deviceAdded, this, &CanonCameraManager::deviceBrowserDidAdd);
        connect(
            m_deviceBrowser.get(), &DeviceBrowser::deviceRemoved, this, &CanonCameraManager::deviceBrowserDidRemove);
    }
    loadSavedPhotoURLs();
}

CanonCameraManager::~CanonCameraManager()
{
    // Nobody hears of the loops that go with the manager.
    const QSignalBlocker quiet(m_tether);
    m_tether.stop(TetherLoops::Loop::autoPoller);
    // Suspended sequences go first, so nothing resumes into a manager being taken apart.
    m_scope.destroyAll();
    // The camera is left as a disconnect leaves it, here without waiting for the event loop.
    auto controller = m_connection.controller();
    // Emptying the member first leaves the local pointer as the destructor's hold on the camera
    // until its close request is sent.
    auto camera = std::exchange(m_connectedCamera, nullptr);
    if (controller) {
        // The job captures copies and calls a static function, so it does not depend on the
        // manager's members. It is submitted before `shutDown()`, and the session is asked to
        // close only after that.
        m_executor.submitToDevice([controller, transport = m_connection.transport(), unlock = m_uiLocked] {
            handBack(controller, transport, unlock);
        });
    }
    m_executor.shutDown();
    if (camera) {
        // Drops every connection from the camera to this object, so the answer to the close
        // request cannot call into a manager being destroyed.
        QObject::disconnect(camera.get(), nullptr, this, nullptr);
        camera->requestCloseSession();
    }
}

CanonCameraManager& CanonCameraManager::shared()
{
    // The application object owns it, so it is taken apart while the event loop and the
    // threads it relies on still exist; made before the application, it lives to the end.
    static CanonCameraManager* const manager
        = new CanonCameraManager(Dependencies{CameraBrowser::shared(), {}, {}, {}, {}}, QCoreApplication::instance());
    return *manager;
}

QString CanonCameraManager::saveDirectory()
{
    return Paths::scratchDirectory();
}

QString CanonCameraManager::manufacturerName(std::int32_t vendorId)
{
    for (const UsbIds::Manufacturer& maker : UsbIds::cameraManufacturers) {
        if (maker.vendor == vendorId)
            return QString::fromUtf8(maker.name.data(), static_cast<qsizetype>(maker.name.size()));
    }
    // An unlisted id is shown in hexadecimal, padded to at least four digits: 2748 gives "Vendor
    // 0x0ABC". The unsigned cast keeps a negative id from printing a minus sign.
    return QStringLiteral("Vendor 0x")
        + QString::number(static_cast<std::uint32_t>(vendorId), 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString CanonCameraManager::stateText(const PTPConnectionState& state)
{
    return connectionStateText(state);
}

QString CanonCameraManager::message(CameraError error)
{
    switch (error) {
    case CameraError::fileUnavailable: return QStringLiteral("File no longer available on camera");
    case CameraError::unknownDownloadResult: return QStringLiteral("Download completed with no filename");
    }
    return {};
}

// The two general signals go out on every call, the connected and disconnected ones only when that
// status flips. Name and manufacturer must therefore be set before the connection becomes
// connected, as they are read here.
void CanonCameraManager::connectionStateChanged(const PTPConnectionState& replaced)
{
    const PTPConnectionState state = m_connection.published();
    emit connectionChanged();
    emit canonCameraStateChanged(QVariantMap{{QStringLiteral("state"), stateText(state)}});
    const bool isConnected = state.kind() == PTPConnectionState::Kind::connected;
    const bool wasConnected = replaced.kind() == PTPConnectionState::Kind::connected;
    if (isConnected && !wasConnected) {
        emit canonCameraConnected(QVariantMap{
            {QStringLiteral("name"), m_cameraName}, {QStringLiteral("manufacturer"), m_cameraManufacturer}});
    }
    if (wasConnected && !isConnected)
        emit canonCameraDisconnected();
}

void CanonCameraManager::setLastErrorMessage(std::optional<QString> message)
{
    // No message and an empty message count as different, so going from one to the other still
    // notifies.
    if (message == m_lastErrorMessage)
        return;
    m_lastErrorMessage = std::move(message);
    emit lastErrorMessageChanged();
}

void CanonCameraManager::setDebugLog(const QString& text)
{
    m_tether.setDebugLog(text);
}

void CanonCameraManager::spawnThen(Co::Task<> task, QObject* context, std::function<void()> done)
{
    // The lambda captures nothing: its closure is gone once the call ends, while parameters live
    // in the coroutine's frame across suspensions. A null `context` means `done` never runs.
    spawn([](Co::Task<> task, QPointer<QObject> context, std::function<void()> done) -> Co::Task<> {
        co_await std::move(task);
        if (context && done)
            done();
    }(std::move(task), QPointer<QObject>(context), std::move(done)));
}

void CanonCameraManager::setIsDownloading(bool on)
{
    if (on == m_isDownloading)
        return;
    m_isDownloading = on;
    emit isDownloadingChanged();
}

LiveViewLink CanonCameraManager::liveViewLink()
{
    // The controller is looked up at each call, so the link follows a reconnection; its raw
    // pointers require that it not outlive the manager.
    return {this, &m_executor, [this] { return m_connection.controller(); }, &m_tether};
}

std::shared_ptr<CanonCameraController> CanonCameraManager::controllerOr(const QString& noCamera)
{
    // Callers must check for null. The shared pointer keeps the controller alive even if the
    // connection drops it meanwhile.
    auto controller = m_connection.controller();
    if (!controller)
        setDebugLog(noCamera);
    return controller;
}
