// Session opening, the camera set-up and the events the camera pushes.
#include "camera/CanonCameraManager.h"

#include "foundation/Log.h"
#include "foundation/StandardOutput.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPContainer.h"
#include "ptp/PTPFormat.h"

namespace {

constexpr auto kSettlingPause = std::chrono::milliseconds(300);
constexpr int kSettlingPolls = 3;
constexpr qsizetype kShownEventBytes = 32;
constexpr qsizetype kEventHeaderAndHandle = 16;

bool announcesObject(std::uint32_t code)
{
    const CanonEventRole role = CanonEOSEvent::info(code).role;
    return role == CanonEventRole::objectAdded || role == CanonEventRole::transferRequest;
}

} // namespace

void CanonCameraManager::deviceDidOpenSession(std::uint64_t generation, const std::optional<CameraDeviceError>& error)
{
    // An opening let go meanwhile has had its request answered already.
    const std::shared_ptr<CameraDevice> device = m_connectedCamera;
    if (!device || !m_connection.awaitsOpen(generation))
        return;
    const QString name = device->name();
    Log::shared().info("ptp",
        QStringLiteral("didOpenSession for ") + (name.isEmpty() ? QStringLiteral("nil") : name)
            + QStringLiteral(" \u2014 error=") + (error ? error->localizedDescription() : QStringLiteral("none")));
    const std::shared_ptr<PTPTransport> transport = device->ptpTransport();
    if (error || !transport) {
        // The camera is let go, so that re-plugging it or searching again connects it.
        releaseCamera(
            CanonConnection::Disconnected{error ? error->localizedDescription() : CameraDeviceError::gone().message});
        return;
    }
    m_executor.requestAnswered();

    // Over USB the model name is known only once the session reads the device info.
    if (!name.isEmpty() && name != m_cameraName) {
        m_cameraName = name;
        emit connectionChanged();
    }

    StandardOutput::printLine(
        QStringLiteral("[IC-PTP] installing ptpEventHandler on ") + (name.isEmpty() ? QStringLiteral("camera") : name));
    // The USB session is the tethered link itself: there is nothing further to enable.
    StandardOutput::printLine(QStringLiteral("[IC] enabling tethered capture\u2026"));
    StandardOutput::printLine(QStringLiteral("[IC] tethered capture enabled, tetheredCaptureEnabled=true"));
    auto session = std::make_shared<PTPSession>(transport, m_deps.sleeper);
    auto controller = std::make_shared<CanonCameraController>(session, m_deps.capacity);
    const std::optional<std::stop_token> stop
        = m_connection.sessionOpened(generation, {transport, std::move(session), controller});
    forgetObjects();
    // The same body back after a disconnection takes up its ledger again.
    resumeLedgerOf(bodyKey(*device));
    spawn(runCameraSetup(std::move(controller), generation), *stop);
}

Co::Task<> CanonCameraManager::runCameraSetup(
    std::shared_ptr<CanonCameraController> controller, std::uint64_t generation)
{
    Log& log = Log::shared();
    const std::stop_token stop = co_await Co::stopToken();

    // Every guarded step ends the set-up the same way; a set-up whose session
    // was closed or released in the meantime ends without a word.
    auto current = [&] { return m_connection.isSettingUp(generation) && !stop.stop_requested(); };
    auto fail = [&](const PTPError& error) {
        log.error("ptp", QStringLiteral("enterRemoteMode FAILED: ") + error.message());
        // A camera that could not be set up is let go, so a retry can open it afresh.
        releaseCamera(CanonConnection::Disconnected{QStringLiteral("Couldn't enter remote mode: ") + error.message()});
    };

    // Whatever the body announces until the session has settled was there before it.
    m_tether.ledger().setSettling(true);
    log.info("ptp", QStringLiteral("entering remote mode\u2026"));
    const auto enterRemote = [controller] { return controller->enterRemoteMode(); };
    const auto entered = co_await m_executor.onDevice(enterRemote);
    if (!current())
        co_return;
    if (!entered) {
        fail(entered.error());
        co_return;
    }

    const auto pollEvents = [controller] { return controller->pollEvents(false); };
    const auto first = co_await m_executor.onDevice(pollEvents);
    if (!current())
        co_return;
    if (!first) {
        fail(first.error());
        co_return;
    }
    log.debug(
        "ptp", QStringLiteral("initial event dump: ") + QString::number(first->size()) + QStringLiteral(" events"));
    QList<std::uint32_t> stale = m_settings.apply(*first);
    log.info("ptp",
        QStringLiteral("properties \u2014 Av=") + m_settings.current().aperture + QStringLiteral(" Tv=")
            + m_settings.current().shutterSpeed + QStringLiteral(" ISO=") + m_settings.current().iso
            + QStringLiteral(" WB=") + m_settings.current().whiteBalance);

    // Back after a disconnection with shots not on disk yet: those the body still holds are
    // fetched here under their own tags, the others are reported.
    const bool resuming = m_tether.takeResuming();
    if (resuming) {
        stale = co_await resumeUnfinishedShots(controller, stale);
        if (!current())
            co_return;
    }
    if (!stale.isEmpty()) {
        log.debug("ptp",
            QStringLiteral("init: found ") + QString::number(stale.size())
                + QStringLiteral(" stale handle(s) \u2014 downloading and clearing"));
        for (const std::uint32_t handle : stale) {
            // Releases made before the disconnection take the objects the body reports again, in order.
            m_tether.ledger().setSettling(!(resuming && m_tether.ledger().hasPendingReleases()));
            m_tether.ledger().announce(handle, QDateTime::currentDateTime());
            m_tether.ledger().setSettling(true);
            const DownloadOutcome outcome = co_await downloadViaPTP(handle);
            if (!current())
                co_return;
            if (outcome == DownloadOutcome::failed)
                settleFailedHandle(handle);
            // Acknowledged only once the photo is on disk: a failed one stays on the camera. One
            // saved before a disconnection and never acknowledged is acknowledged now.
            if (outcome == DownloadOutcome::saved
                || (outcome == DownloadOutcome::skipped && m_tether.ledger().mayAcknowledge(handle)))
                co_await acknowledge(controller, handle);
            if (!current())
                co_return;
        }
        const auto leaveRemote = [controller] { controller->leaveRemoteMode(); };
        co_await m_executor.onDevice(leaveRemote);
        if (!current())
            co_return;
        const auto enterAgain = [controller] { return controller->enterRemoteMode(); };
        const auto again = co_await m_executor.onDevice(enterAgain);
        if (!current())
            co_return;
        if (!again) {
            fail(again.error());
            co_return;
        }
    }

    // Releases of before the disconnection whose objects the body did not report again are gone
    // too: all that did not come back is said at once.
    if (resuming) {
        std::vector<PhotoLedger::Lost> lost = m_tether.takeLostOnReturn();
        for (PhotoLedger::Lost& released : m_tether.ledger().takePendingReleases())
            lost.push_back(std::move(released));
        reportLost(lost);
    }

    const auto driveMode = [controller] { (void)controller->setPropertyEOS(CanonProperty::driveMode, 0); };
    co_await m_executor.onDevice(driveMode);
    if (!current())
        co_return;
    const auto captureDestination = [controller] { controller->setCaptureDestination(); };
    co_await m_executor.onDevice(captureDestination);
    if (!current())
        co_return;
    const auto hostCapacity = [controller] { return controller->setHostCapacity(); };
    const auto capacity = co_await m_executor.onDevice(hostCapacity);
    if (!current())
        co_return;
    if (!capacity) {
        fail(capacity.error());
        co_return;
    }

    for (int i = 0; i < kSettlingPolls; ++i) {
        co_await m_executor.pause(kSettlingPause);
        if (!current())
            co_return;
        const auto settle = [controller] { return controller->pollEvents(false); };
        const auto events = co_await m_executor.onDevice(settle);
        if (!current())
            co_return;
        if (!events) {
            fail(events.error());
            co_return;
        }
        // Objects announced while settling are not downloaded here, but queued for the capture
        // session: the camera will not announce them again.
        if (!events->empty())
            queueFoundHandles(m_settings.apply(*events));
    }

    m_tether.ledger().setSettling(false);
    log.info("ptp",
        QStringLiteral("init complete \u2014 AvailableShots=") + QString::number(m_settings.current().availableShots));
    m_connection.ready(generation);
    refreshCameraRoll();
    if (m_autoStartSessionOnConnect) {
        log.info("ptp", QStringLiteral("auto-starting session (poller + downloader)\u2026"));
        startLoop(true);
        startLoop(false);
        setDebugLog(QStringLiteral("\u25B6\uFE0F Auto session running \u2014 poller + downloader active"));
    } else {
        log.info("ptp", QStringLiteral("connected (manual mode \u2014 click Start Session to begin)"));
    }
}

void CanonCameraManager::handleRawPTPEvent(const PTPEvent& event)
{
    const QByteArray container
        = PTPContainer::withParameters(PTPContainerType::event, event.code, event.transactionId, event.parameters);
    StandardOutput::printLine(QStringLiteral("[IC-PTP] interrupt event: ") + QString::number(container.size())
        + QStringLiteral(" bytes \u2014 ") + ptpHexDump(container, kShownEventBytes)
        + (container.size() > kShownEventBytes ? QStringLiteral("\u2026") : QString()));
    if (container.size() < kEventHeaderAndHandle || !announcesObject(event.code) || event.parameters.empty()
        || event.parameters[0] == 0)
        return;
    const std::uint32_t handle = event.parameters[0];
    StandardOutput::printLine(QStringLiteral("[IC-PTP] parsed: code=0x") + ptpHex4(event.code)
        + QStringLiteral(" handle=") + ptpHandleText(handle));
    // The same rule as for polled handles: in event mode 2 each announcement comes both ways.
    m_tether.ledger().expireShutterTags(m_executor.now(), kShutterTagLifetime);
    if (!m_tether.ledger().announce(handle, QDateTime::currentDateTime()))
        return;
    m_tether.setDownloadQueue(m_tether.downloadQueue() + QList<std::uint32_t>{handle});
    setDebugLog(
        QStringLiteral("Interrupt: handle ") + ptpHandleText(handle) + QStringLiteral(" \u2014 press Download"));
}
