/*
 * Runs a camera's live view as coroutines held by one scope: streamLoop switches the output on,
 * then fetches a frame, cuts out and decodes its JPEG, stores the image and emits changed(), until
 * it is stopped or the controller is gone. Camera calls run as jobs on m_device and touch no
 * member; the coroutines update the state after each await. m_stream holds the current stop
 * source, while m_streamId and m_runningLoop tell whether the newest stream's loop is running.
 * followCamera and takePhotoTask both go through resumeStream to bring the picture back.
 */
#include "camera/LiveViewController.h"

#include "camera/DeviceExecutor.h"
#include "camera/TetherStatus.h"
#include "camera/TetherStatusTexts.h"
#include "foundation/PlatformImage.h"
#include "ptp/PTPFormat.h"

namespace {

constexpr auto kAutoStartDelay = std::chrono::milliseconds(500);
constexpr auto kOutputSettle = std::chrono::milliseconds(300);
constexpr auto kFramePause = std::chrono::milliseconds(80);
constexpr auto kErrorPause = std::chrono::milliseconds(500);
constexpr auto kShutterDelay = std::chrono::milliseconds(150);
constexpr qint64 kStatusEveryFrames = 10;
// The probe report says "First 16 bytes" as fixed text, so this number and those words change
// together.
constexpr qsizetype kProbeDumpBytes = 16;

const QString kNoController = QStringLiteral("\u2717 No controller \u2014 camera not connected?");

} // namespace

// The link's executor must not be null and must outlive this object, since m_device is a reference
// to it; its controller function must be set, as calling an empty std::function throws. The camera
// and the tether may be null.
LiveViewController::LiveViewController(LiveViewLink link, QObject* parent)
    : QObject(parent)
    , m_link(std::move(link))
    , m_device(*m_link.executor)
{
    // Read before the signals are connected, so a camera that is already there does not count as
    // one that came back.
    m_wasConnected = cameraConnected();
    if (PTPCameraManaging* camera = m_link.camera) {
        connect(camera, &PTPCameraManaging::connectionChanged, this, &LiveViewController::followCamera);
        connect(camera, &PTPCameraManaging::capturingChanged, this, &LiveViewController::followCamera);
        connect(camera, &PTPCameraManaging::failuresChanged, this, &LiveViewController::followCamera);
    }
}

LiveViewController::~LiveViewController()
{
    // The scope is declared before the image, log and stream members and would be destroyed after
    // them, so the coroutines that use them are ended here first.
    m_scope.destroyAll();
}

std::optional<qsizetype> LiveViewController::findJPEGStart(QByteArrayView bytes)
{
    if (bytes.size() < 4)
        return std::nullopt;
    // Read as unsigned, because a signed char holding FF is -1 and would never equal 0xFF.
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    // The bound keeps data[i + 2] inside the array. For the six bytes 00 00 FF D8 FF E0, i runs up
    // to 3 and the match at 2 is returned.
    for (qsizetype i = 0; i + 2 < bytes.size(); ++i) {
        if (data[i] == 0xFF && data[i + 1] == 0xD8 && data[i + 2] == 0xFF)
            return i;
    }
    return std::nullopt;
}

QStringList LiveViewController::probeReport(
    const CanonCameraController::LiveViewData& frame, std::optional<bool> decoded)
{
    QStringList lines{QStringLiteral("\u2713 Response OK"),
        QStringLiteral("AllocationResult=") + QString::number(frame.allocationResult) + QStringLiteral("  TotalSize=")
            + QString::number(frame.totalSize) + QStringLiteral("  DataLen=") + QString::number(frame.data.size())};
    if (const auto start = findJPEGStart(frame.data)) {
        lines.append(QStringLiteral("JPEG SOI found at offset ") + QString::number(*start));
        // An empty `decoded` counts as a failed decode.
        lines.append(decoded.value_or(false) ? QStringLiteral("\u2713 Decoded as image \u2014 displayed above")
                                             : QStringLiteral("\u2717 Could not decode JPEG slice"));
    } else {
        lines.append(
            QStringLiteral("No JPEG SOI in payload. First 16 bytes: ") + ptpHexDump(frame.data, kProbeDumpBytes));
    }
    return lines;
}

void LiveViewController::setOrientationLandscape(bool landscape)
{
    if (landscape == m_isOrientationLandscape)
        return;
    m_isOrientationLandscape = landscape;
    emit changed();
}

void LiveViewController::setShowDebug(bool show)
{
    if (show == m_showDebug)
        return;
    m_showDebug = show;
    emit changed();
}

void LiveViewController::setDebugLog(const QString& text)
{
    // The signal goes out even for an unchanged text, so callers can set other state first and
    // have it shown by this one call.
    m_debugLog = text;
    emit changed();
}

bool LiveViewController::cameraConnected() const
{
    // True also means that m_link.camera is not null; followCamera and canTakePhoto rely on that
    // before they use the pointer.
    return m_link.camera && m_link.camera->connectionState().kind() == PTPConnectionState::Kind::connected;
}

std::optional<QString> LiveViewController::shootingBlocked() const
{
    // A missing camera is described as a plain disconnect, not as one that went away.
    if (!m_link.camera)
        return TetherStatusTexts::shootingBlocked(PTPConnectionState::disconnected(), false, {});
    return TetherStatusTexts::shootingBlocked(m_link.camera->connectionState(), m_link.camera->cameraWentAway(),
        m_link.tether ? m_link.tether->hostHold() : PhotoLedger::HostHold());
}

std::optional<QString> LiveViewController::cameraMessage() const
{
    if (auto blocked = shootingBlocked())
        return blocked;
    // The last failure is held back during a new press, so an old reason is not taken for the
    // result of the current one.
    if (m_link.tether && m_link.camera && !m_link.camera->isCapturing())
        return m_link.tether->shutterFailure();
    return std::nullopt;
}

QString LiveViewController::placeholderText() const
{
    if (!cameraConnected())
        return QStringLiteral("Waiting for the camera\u2026");
    return hasStream() ? QStringLiteral("Waiting for first frame\u2026") : QStringLiteral("Starting live view\u2026");
}

void LiveViewController::followCamera()
{
    // One slot serves three signals, so what changed is worked out by comparing the camera with
    // m_wasConnected and m_pressUnderWay.
    const bool connected = cameraConnected();
    if (!connected) {
        // The camera went: its last picture goes with it (no frame stands still as if live),
        // and nothing is sent to a camera that is not there.
        if (m_stream) {
            // Destroying a stop source does not request a stop, so the request must come first.
            // The loop's token still sees it after the reset.
            m_stream->request_stop();
            m_stream.reset();
        }
        m_outputOn = false;
        m_livePreviewImage = QImage();
    }
    const bool back = connected && !m_wasConnected;
    m_wasConnected = connected;
    // m_pressUnderWay is set only after takePhotoTask has used the camera, so the pointer is not
    // null here. A press also ends when the camera goes, and resumeStream then declines because
    // nothing is connected.
    const bool pressOver = m_pressUnderWay && !m_link.camera->isCapturing();
    if (pressOver)
        m_pressUnderWay = false;
    if (back || pressOver)
        resumeStream();
    emit changed();
}

void LiveViewController::resumeStream()
{
    // isStreaming is asked rather than hasStream: a loop that ended for want of a controller
    // leaves m_stream set, and such a stream must not prevent a new start.
    if (m_visible && cameraConnected() && !m_shutterPending && !m_pressUnderWay && !isStreaming())
        startStreaming();
}

void LiveViewController::appeared()
{
    // Set on each appearance, unlike the automatic start, which happens once per object;
    // resumeStream needs it.
    m_visible = true;
    if (m_didAutoStart)
        return;
    m_didAutoStart = true;
    m_scope.spawn(autoStart(), m_autoStartStop.get_token());
}

Co::Task<> LiveViewController::autoStart()
{
    // The sheet may close or a stream may start during this wait, hence the checks after it.
    co_await m_device.pause(kAutoStartDelay);
    // A stream started meanwhile from the debug panel is left alone.
    if (m_visible && !m_autoStartStop.stop_requested() && !hasStream())
        startStreaming();
}

void LiveViewController::disappeared()
{
    // Cleared first, so that no signal raised below can restart the stream through resumeStream.
    m_visible = false;
    m_autoStartStop.request_stop();
    // stopStreaming queues the output-off request itself, so the two branches exclude each other
    // and the request is sent once.
    if (hasStream()) {
        stopStreaming();
    } else if (m_outputOn) {
        // Switched on from the debug panel without a stream: off as well, or the camera stays in live view.
        m_outputOn = false;
        m_scope.spawn(outputRequest(kOutputOff, false));
    }
}

void LiveViewController::startStreaming()
{
    m_streamFrameCount = 0;
    // A stop source cannot be reused once stopped, so each stream gets a fresh one.
    m_stream.emplace();
    // The number keeps overlapping loops apart. If loop 1 is still finishing its frame when stream
    // 2 starts, loop 1 finds m_runningLoop at 2 on its way out and leaves it alone.
    const std::uint64_t id = ++m_streamId;
    setDebugLog(QStringLiteral("Starting LV stream\u2026"));
    m_scope.spawn(streamLoop(id), m_stream->get_token());
}

void LiveViewController::stopStreaming()
{
    if (!m_stream)
        return;
    m_stream->request_stop();
    m_stream.reset();
    m_outputOn = false;
    emit changed();
    // Spawned without the stream's token, so stopping the stream does not stop this request too.
    m_scope.spawn(outputRequest(kOutputOff, false));
}

Co::Task<> LiveViewController::streamLoop(std::uint64_t id)
{
    m_runningLoop = id;
    // A copy of the token that shares the stop state, so it stays valid after stopStreaming has
    // emptied m_stream.
    const std::stop_token stop = co_await Co::stopToken();
    if (const auto controller = m_link.controller()) {
        // A refused request shows later as frame requests that fail or carry no image.
        const auto job = [controller] { (void)controller->setPropertyEOS(kEvfOutputDevice, kOutputToComputer); };
        co_await m_device.onDevice(job);
        // A stop that came meanwhile has queued its output-off behind this request already.
        if (!stop.stop_requested())
            m_outputOn = true;
        co_await m_device.pause(kOutputSettle);
    }
    while (!stop.stop_requested()) {
        // Asked for again on each pass, because the session may have closed or been replaced since
        // the last frame. The job's own shared pointer keeps the controller alive while it runs.
        const auto controller = m_link.controller();
        if (!controller)
            break;
        const auto job = [controller] { return controller->getLiveViewData(); };
        auto frame = co_await m_device.onDevice(job);
        if (frame) {
            // A reply without a JPEG start is passed over without a message, and the loop goes on.
            if (const auto start = findJPEGStart(frame->data)) {
                // Decoded off the GUI thread, so a large frame never stalls the window.
                const auto decode = [slice = frame->data.sliced(*start)] { return PlatformImage::from(slice); };
                const auto image = co_await m_device.inBackground(decode);
                // A frame that comes after its camera went is not shown as if it were live.
                if (image && cameraConnected()) {
                    m_livePreviewImage = *image;
                    ++m_streamFrameCount;
                    // The text changes at frames 10, 20, 30 and so on. It is assigned directly, so
                    // the single changed() below covers both picture and text.
                    if (m_streamFrameCount % kStatusEveryFrames == 0) {
                        m_debugLog = QStringLiteral("Streaming\u2026 ") + QString::number(m_streamFrameCount)
                            + QStringLiteral(" frames (last=") + QString::number(frame->data.size())
                            + QStringLiteral(" bytes)");
                    }
                    emit changed();
                }
            }
        } else {
            setDebugLog(QStringLiteral("\u2717 Stream error: ") + frame.error().message());
            // An error does not end the stream: the next request follows after 500 + 80 = 580 ms.
            co_await m_device.pause(kErrorPause);
        }
        co_await m_device.pause(kFramePause);
    }
    if (!m_link.controller())
        m_outputOn = false; // the camera is gone, and its output with it
    // Cleared only by the loop that owns the number, since a newer stream may have taken over.
    if (m_runningLoop == id)
        m_runningLoop = 0;
    setDebugLog(QStringLiteral("Stream stopped \u2014 ") + QString::number(m_streamFrameCount)
        + QStringLiteral(" frames total."));
}

Co::Task<> LiveViewController::outputRequest(std::uint32_t value, bool reportToLog)
{
    const bool start = value == kOutputToComputer;
    if (reportToLog)
        setDebugLog(start ? QStringLiteral("Starting LV\u2026 (EvfOutputDevice=0xD1B0 \u2190 2 / PC)")
                          : QStringLiteral("Stopping LV\u2026 (EvfOutputDevice=0xD1B0 \u2190 0)"));
    const auto controller = m_link.controller();
    if (!controller) {
        if (reportToLog)
            setDebugLog(kNoController);
        co_return;
    }
    const auto job = [controller, value] { return controller->setPropertyEOS(kEvfOutputDevice, value); };
    const auto result = co_await m_device.onDevice(job);
    // Quiet requests leave m_outputOn alone: stopStreaming and disappeared() cleared it before
    // queuing them.
    if (!reportToLog)
        co_return;
    // m_outputOn follows a successful answer only. After a failed stop it stays true, so closing
    // the sheet sends the output-off again.
    if (result) {
        m_outputOn = start;
        setDebugLog(start ? QStringLiteral("\u2713 LV start request sent. Wait ~1s, then click Probe LV.")
                          : QStringLiteral("\u2713 LV stop request sent."));
    } else {
        setDebugLog((start ? QStringLiteral("\u2717 Start LV error: ") : QStringLiteral("\u2717 Stop LV error: "))
            + result.error().message());
    }
}

bool LiveViewController::canTakePhoto() const
{
    // cameraConnected() must stand before isCapturing(), because it also rules out a null camera.
    return !m_shutterPending && cameraConnected() && !m_link.camera->isCapturing() && !shootingBlocked();
}

void LiveViewController::takePhoto()
{
    m_scope.spawn(takePhotoTask());
}

Co::Task<> LiveViewController::takePhotoTask()
{
    if (!canTakePhoto())
        co_return;
    // Set before the first wait, so a second click during the 150 ms is turned away by
    // canTakePhoto.
    m_shutterPending = true;
    emit changed();
    // Does nothing without a stream; otherwise the output-off request is queued before the shutter
    // is pressed.
    stopStreaming();
    co_await m_device.pause(kShutterDelay);
    // m_shutterPending is still set during this call, so a camera signal raised from within it
    // cannot restart the stream.
    m_link.camera->captureAndDownload();
    m_shutterPending = false;
    // The live picture comes back once the press is over, whatever it brought: the camera's
    // answer ends it (`followCamera`), or it was refused at once.
    m_pressUnderWay = m_link.camera->isCapturing();
    // Starts the picture only if the press is already over; otherwise m_pressUnderWay holds it
    // back until followCamera sees the capture end.
    resumeStream();
    emit changed();
    emit shutterRequested();
}

void LiveViewController::startLiveView()
{
    // Opens no stream; a successful start sets m_outputOn, which tells disappeared() to switch the
    // output off.
    m_scope.spawn(outputRequest(kOutputToComputer, true));
}

void LiveViewController::stopLiveView()
{
    m_scope.spawn(outputRequest(kOutputOff, true));
}

void LiveViewController::probeSingleFrame()
{
    m_scope.spawn(probeTask());
}

// Fetches one frame on its own, without switching the output on or touching the stream's counters.
Co::Task<> LiveViewController::probeTask()
{
    setDebugLog(QStringLiteral("Probing\u2026 (calling 0x9153 GetLiveviewData with 256KB hint)"));
    const auto controller = m_link.controller();
    if (!controller) {
        setDebugLog(kNoController);
        co_return;
    }
    const auto job = [controller] { return controller->getLiveViewData(); };
    auto frame = co_await m_device.onDevice(job);
    if (!frame) {
        setDebugLog(QStringLiteral("\u2717 Error: ") + frame.error().message());
        co_return;
    }
    // Stays empty when there is no JPEG start, as nothing was tried.
    std::optional<bool> decoded;
    if (const auto start = findJPEGStart(frame->data)) {
        const auto work = [slice = frame->data.sliced(*start)] { return PlatformImage::from(slice); };
        const auto image = co_await m_device.inBackground(work);
        decoded = image.has_value();
        if (image)
            m_livePreviewImage = *image;
    }
    // The changed() sent from here also shows the picture stored above.
    setDebugLog(probeReport(*frame, decoded).join(QLatin1Char('\n')));
}
