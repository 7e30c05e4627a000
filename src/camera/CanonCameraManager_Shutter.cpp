// Shutter release with the wait for the new object, and the screens' shutter that also brings the photo in.
#include "camera/CanonCameraManager.h"

#include "foundation/Log.h"
#include "ptp/PTPResponse.h"

namespace {
constexpr auto kShutterPollPause = std::chrono::milliseconds(150);
constexpr double kShutterPollSeconds = 0.15;

// A number with at least one fractional digit: 3.0, 2.25.
QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'g', 15);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}
} // namespace

void CanonCameraManager::takePicture()
{
    spawn(takePictureTask());
}

void CanonCameraManager::setCapturing(bool on)
{
    if (m_tether.setCapturing(on))
        emit capturingChanged();
}

void CanonCameraManager::shutterFailed(const QString& message)
{
    m_tether.shutterFailed(message);
    setLastErrorMessage(message);
}

bool CanonCameraManager::refuseWhileCapturing()
{
    if (!m_tether.isCapturing())
        return false;
    // The screens' shutters are disabled meanwhile; a press that still comes is said, not dropped unseen.
    Log::shared().info("ptp", QStringLiteral("shutter pressed while the last release is under way \u2014 refused"));
    shutterFailed(QStringLiteral("Capture refused: the camera is still taking the last photo"));
    return true;
}

Co::Task<> CanonCameraManager::takePictureTask()
{
    if (refuseWhileCapturing())
        co_return;
    setCapturing(true);
    co_await fireShutter(false);
    setCapturing(false);
}

Co::Task<> CanonCameraManager::fireShutter(bool pressRecorded)
{
    // A press already counted as the session's shot is let go again when no shot comes of it.
    const auto refuse = [this, pressRecorded](const QString& message, bool untilFixed = false) {
        if (pressRecorded)
            m_tether.ledger().withdrawRelease();
        // A refusal that lasts while its cause does is shown with the cause, not as this press's failure.
        if (untilFixed)
            setLastErrorMessage(message);
        else
            shutterFailed(message);
    };
    const auto controller = m_connection.controller();
    if (!controller) {
        refuse(QStringLiteral("No camera connected"));
        co_return;
    }
    // With the photos going to the host, a shot the host cannot save exists only in the camera's memory.
    if (m_tether.ledger().hostCannotSave()) {
        refuse(hostCannotSaveMessage(), true);
        co_return;
    }
    // The customer is the one of the moment the shutter is pressed: counted before the release,
    // so a session that ends meanwhile waits for this shot.
    if (!pressRecorded)
        m_tether.ledger().shutterReleased(
            m_tether.ledger().sessionTag(), m_executor.now(), QDateTime::currentDateTime());
    Log::shared().debug("ptp", QStringLiteral("takePicture \u2014 firing shutter only\u2026"));
    // A body still busy with the last shot (Busy, Not Ready) takes the press a moment later.
    const auto job = [controller] { return controller->takePicture(); };
    const auto giveUpAt = m_executor.now() + kReleaseRetryWindow;
    std::optional<PTPError> failure;
    for (int attempt = 1;; ++attempt) {
        const auto fired = co_await m_executor.onDevice(job);
        if (fired) {
            failure.reset();
            break;
        }
        failure = fired.error();
        const std::uint16_t answer = failure->responseCode();
        const bool notReady = answer == PTPResponse::deviceBusy || answer == PTPResponse::canonNotReady;
        if (!notReady || controller != m_connection.controller() || m_executor.now() >= giveUpAt)
            break;
        Log::shared().info("ptp",
            QStringLiteral("release answered ") + failure->message() + QStringLiteral(" \u2014 trying again (attempt ")
                + QString::number(attempt + 1) + QLatin1Char(')'));
        co_await m_executor.pause(kReleaseRetryPause);
    }
    if (failure) {
        Log::shared().error("ptp", QStringLiteral("takePicture FAILED: ") + failure->message());
        if (controller == m_connection.controller())
            m_tether.ledger().withdrawRelease();
        shutterFailed(QStringLiteral("Capture failed: ") + failure->message());
        co_return;
    }
    Log::shared().debug("ptp", QStringLiteral("shutter fired OK \u2014 polling until handle appears\u2026"));
    co_await pollUntilNewHandle();
}

void CanonCameraManager::captureAndDownload()
{
    spawn(captureAndDownloadTask());
}

void CanonCameraManager::captureAndDownload(QObject* context, std::function<void()> done)
{
    spawnThen(captureAndDownloadTask(), context, std::move(done));
}

Co::Task<> CanonCameraManager::captureAndDownloadTask()
{
    if (!m_connection.controller()) {
        shutterFailed(QStringLiteral("No camera connected"));
        co_return;
    }
    if (refuseWhileCapturing())
        co_return;
    // From the press until the body is ready for the next one, the screens' shutters say so.
    setCapturing(true);
    // The press counts from now, with the session open now, even while the capture session starts.
    m_tether.ledger().shutterReleased(m_tether.ledger().sessionTag(), m_executor.now(), QDateTime::currentDateTime());
    // Only the session's downloader fetches the new object; without it the photo would wait on the camera.
    if (!m_tether.isSessionRunning()) {
        co_await startCaptureSessionTask();
        if (!m_tether.isSessionRunning()) {
            m_tether.ledger().withdrawRelease();
            shutterFailed(QStringLiteral("Capture failed: the capture session could not start"));
            setCapturing(false);
            co_return;
        }
    }
    co_await fireShutter(true);
    setCapturing(false);
}

Co::Task<bool> CanonCameraManager::pollUntilNewHandle(std::chrono::duration<double> timeout)
{
    const qsizetype startCount = m_tether.downloadQueue().size();
    const auto deadline = m_executor.now() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeout);
    int polls = 0;
    // The clock is read before each poll only: a poll begun just before the deadline still counts.
    while (m_executor.now() < deadline) {
        ++polls;
        co_await pollEventsTask();
        if (m_tether.downloadQueue().size() > startCount) {
            Log::shared().debug("ptp.poll",
                QStringLiteral("handle appeared after ") + QString::number(polls) + QStringLiteral(" poll(s) (~")
                    + QString::number(polls * kShutterPollSeconds, 'f', 2) + QStringLiteral("s)"));
            co_return true;
        }
        co_await m_executor.pause(kShutterPollPause);
    }
    Log::shared().error("ptp.poll",
        QStringLiteral("no new handle within ") + secondsText(timeout.count()) + QStringLiteral("s of shutter"));
    co_return false;
}
