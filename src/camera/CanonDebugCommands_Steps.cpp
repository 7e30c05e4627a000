// The tether screen's single set-up steps, capture-destination writes and probes.
#include "camera/CanonDebugCommands.h"

#include "camera/CanonCameraManager.h"
#include "camera/HandleText.h"
#include "foundation/Log.h"
#include "ptp/CanonProperty.h"
#include "ptp/PTPFormat.h"

namespace {

// The order of these names is a rule: each one is the index of its row in kSteps, so a new step
// needs its name and its row at the same position.
enum Step { remoteMode, eventMode, eventModeInterrupt, captureDest, hostCapacity };

// One row per step: what it sends, and its texts.
struct StepTexts {
    // The two success texts are shown as they stand; the two prefixes get the error's message
    // appended. In each pair the first goes to the status line and the second to the log.
    const char* success;
    const char* successLog;
    const char* failurePrefix;
    const char* failureLogPrefix;
};

// Rows are picked by position alone. captureDest is 3, for example, and so takes the fourth row,
// the one whose texts say Step 3, because the interrupt variant sits before it without a step
// number of its own.
constexpr StepTexts kSteps[] = {
    {"\u2713 Step 1: SetRemoteMode(1)", "SetRemoteMode(1) OK", "\u2717 Step 1 failed: ", "SetRemoteMode failed: "},
    {"\u2713 Step 2: SetEventMode(1)", "SetEventMode(1) OK", "\u2717 Step 2 failed: ", "SetEventMode failed: "},
    {"\u2713 SetEventMode(2) Interrupt", "SetEventMode(2) Interrupt OK \u2014 watch logs for pushed events",
        "\u2717 SetEventMode(2) failed: ", "SetEventMode(2) Interrupt failed: "},
    {"\u2713 Step 3: SetCaptureDestination", "SetCaptureDestination = 4 (SDRAM/Host)",
        "\u2717 Step 3 failed: ", "SetCaptureDestination failed: "},
    {"\u2713 Step 4: pcHDDCapacity", "pcHDDCapacity OK", "\u2717 Step 4 failed: ", "pcHDDCapacity failed: "},
};

// Makes the one controller call that belongs to the step. It is called from the job that setupStep
// hands to the device worker, so it runs there and not on the GUI thread.
CanonCameraController::Result<void> runStep(CanonCameraController& controller, int step)
{
    switch (step) {
    case remoteMode: return controller.setRemoteModeOnly();
    case eventMode: return controller.setEventModeOnly();
    case eventModeInterrupt: return controller.setEventModeInterrupt();
    case captureDest: return controller.setPropertyEOS(CanonProperty::captureDestination, 4);
    // hostCapacity arrives here, and so would any int without a case above. A new step therefore
    // needs its own case, or it would send the host capacity.
    default: return controller.setHostCapacity();
    }
}

} // namespace

// Each of these commands spawns a coroutine and returns without waiting for the camera's answer.
// Only the one step is sent: no earlier step is run or checked first.
void CanonDebugCommands::debugStepSetRemoteMode()
{
    m_camera.spawn(setupStep(m_camera, remoteMode));
}

void CanonDebugCommands::debugStepSetEventMode()
{
    m_camera.spawn(setupStep(m_camera, eventMode));
}

void CanonDebugCommands::debugStepSetEventModeInterrupt()
{
    m_camera.spawn(setupStep(m_camera, eventModeInterrupt));
}

void CanonDebugCommands::debugStepSetCaptureDest()
{
    m_camera.spawn(setupStep(m_camera, captureDest));
}

void CanonDebugCommands::debugStepSetHostCapacity()
{
    m_camera.spawn(setupStep(m_camera, hostCapacity));
}

// Looks up the controller, runs the step on the device worker, then reports the outcome twice, on
// the status line and in the log. A refused capture destination gets a second try with another
// value before anything is reported.
Co::Task<> CanonDebugCommands::setupStep(CanonCameraManager& camera, int step)
{
    const auto controller = camera.controllerOr(QStringLiteral("Step: no camera"));
    if (!controller)
        co_return;
    // The reference may be held across the waits below because kSteps has static storage.
    const StepTexts& texts = kSteps[step];
    // The job needs a name because onDevice takes it by reference; as a local of the coroutine it
    // lives until the wait has ended. It captures controller and step by value.
    const auto job = [controller, step] { return runStep(*controller, step); };
    const auto result = co_await camera.m_executor.onDevice(job);
    // Only the capture destination has a fallback; a failure of another step goes straight to the
    // common report below.
    if (!result && step == captureDest) {
        // The card as the fallback; the status says which value the body took, or that it took none.
        const auto cardJob = [controller] { return controller->setPropertyEOS(CanonProperty::captureDestination, 2); };
        const auto card = co_await camera.m_executor.onDevice(cardJob);
        if (card) {
            // The message appended is that of the first attempt, so a success with 2 still tells
            // why 4 was not taken.
            camera.setDebugLog(QStringLiteral("\u2713 Step 3: SetCaptureDestination = 2 (SD card (Card2)), 4 refused: ")
                + result.error().message());
            Log::shared().info("ptp.step", QStringLiteral("SetCaptureDestination = 2 (SD card (Card2))"));
        } else {
            // Here the message is that of the second attempt, the write of 2.
            camera.setDebugLog(
                QStringLiteral("\u2717 Step 3 failed: neither 4 nor 2 taken: ") + card.error().message());
            Log::shared().error("ptp.step",
                QStringLiteral("SetCaptureDestination failed: neither 4 nor 2 taken: ") + card.error().message());
        }
        // Ends here so that the common report below, which looks only at the first result, does
        // not overwrite the outcome of the fallback.
        co_return;
    }
    if (result) {
        camera.setDebugLog(QString::fromUtf8(texts.success));
        Log::shared().info("ptp.step", QString::fromUtf8(texts.successLog));
    } else {
        camera.setDebugLog(QString::fromUtf8(texts.failurePrefix) + result.error().message());
        Log::shared().error("ptp.step", QString::fromUtf8(texts.failureLogPrefix) + result.error().message());
    }
}

// Unlike step 3, these four commands write exactly the value asked for and try no other when the
// body refuses it.
void CanonDebugCommands::debugSetCaptureDestCard()
{
    m_camera.spawn(writeCaptureDestination(m_camera, 2, QStringLiteral("SD card (Card2)")));
}

void CanonDebugCommands::debugSetCaptureDestSDRAM()
{
    m_camera.spawn(writeCaptureDestination(m_camera, 4, QStringLiteral("SDRAM/Host")));
}

// By the labels used here, 4 is the host and 2 is Card2, so 6 names Card2 with the host; 5 names
// Card1 with the host.
void CanonDebugCommands::debugSetCaptureDestBothCard1()
{
    m_camera.spawn(writeCaptureDestination(m_camera, 5, QStringLiteral("SD + SDRAM (Card1 + Host)")));
}

void CanonDebugCommands::debugSetCaptureDestBoth()
{
    m_camera.spawn(writeCaptureDestination(m_camera, 6, QStringLiteral("SD + SDRAM (Card2 + Host)")));
}

// The label is taken by value because it is read after the wait, when the caller's temporary
// string is gone; the coroutine keeps its own copy. It is used only in the texts, and value alone
// decides what is sent.
Co::Task<> CanonDebugCommands::writeCaptureDestination(CanonCameraManager& camera, std::uint32_t value, QString label)
{
    const auto controller = camera.controllerOr(QStringLiteral("CaptureDest: no camera"));
    if (!controller)
        co_return;
    const auto write
        = [controller, value] { return controller->setPropertyEOS(CanonProperty::captureDestination, value); };
    const auto result = co_await camera.m_executor.onDevice(write);
    const QString number = QString::number(value);
    if (result) {
        camera.setDebugLog(
            QStringLiteral("\u2713 CaptureDest = ") + number + QStringLiteral(" (") + label + QLatin1Char(')'));
        Log::shared().info("ptp.step",
            QStringLiteral("CaptureDestination set to ") + number + QStringLiteral(" (") + label + QLatin1Char(')'));
    } else {
        // The status line leaves the label out on failure; the log line below carries it together
        // with the number and the error.
        camera.setDebugLog(
            QStringLiteral("\u2717 CaptureDest=") + number + QStringLiteral(" failed: ") + result.error().message());
        Log::shared().error("ptp.step",
            QStringLiteral("CaptureDestination=") + number + QStringLiteral(" (") + label + QStringLiteral(") failed: ")
                + result.error().message());
    }
}

void CanonDebugCommands::debugProbeDeviceInfo()
{
    m_camera.spawn(probeDeviceInfo(m_camera));
}

// Asks for the device info as raw bytes and reports their length only; nothing is parsed or
// stored.
Co::Task<> CanonDebugCommands::probeDeviceInfo(CanonCameraManager& camera)
{
    const auto controller = camera.controllerOr(QStringLiteral("Probe DeviceInfo: no camera"));
    if (!controller)
        co_return;
    const auto job = [controller] { return controller->probeDeviceInfo(); };
    const auto info = co_await camera.m_executor.onDevice(job);
    // Neither failure text carries a reason, only that the request failed.
    if (!info) {
        camera.setDebugLog(QStringLiteral("DeviceInfo FAILED"));
        Log::shared().error("ptp.probe", QStringLiteral("GetDeviceInfo failed"));
        co_return;
    }
    const QString length = QString::number(info->size());
    camera.setDebugLog(QStringLiteral("DeviceInfo OK (") + length + QStringLiteral(" bytes) \u2014 see Logs"));
    // The log gets the start of the data, limited to 32 bytes, while len gives the full size. An
    // answer of 400 bytes is logged with len=400 and its first 32 bytes.
    Log::shared().info("ptp.probe",
        QStringLiteral("GetDeviceInfo OK len=") + length + QStringLiteral(" first32=") + ptpHexDump(*info, 32));
}

void CanonDebugCommands::debugProbeStorageIDs()
{
    m_camera.spawn(probeStorageIds(m_camera));
}

// The controller call gives nothing back, so the status line can only point to the logs. It is set
// after the wait, once the job has run.
Co::Task<> CanonDebugCommands::probeStorageIds(CanonCameraManager& camera)
{
    const auto controller = camera.controllerOr(QStringLiteral("Probe Storage: no camera"));
    if (!controller)
        co_return;
    const auto job = [controller] { controller->dumpStorageInfo(); };
    co_await camera.m_executor.onDevice(job);
    camera.setDebugLog(QStringLiteral("Storage dump logged \u2014 open Logs to inspect"));
}

void CanonDebugCommands::debugProbeObjectHandles()
{
    m_camera.spawn(probeObjectHandles(m_camera));
}

// Lists the handles the controller finds and only shows them: neither the download queue nor the
// collected list is changed here.
Co::Task<> CanonDebugCommands::probeObjectHandles(CanonCameraManager& camera)
{
    const auto controller = camera.controllerOr(QStringLiteral("Probe Handles: no camera"));
    if (!controller)
        co_return;
    const auto job = [controller] { return controller->probeObjectHandlesAll(); };
    const std::vector<std::uint32_t> found = co_await camera.m_executor.onDevice(job);
    // Copied into a QList, in the same order, for the text helper.
    const QList<std::uint32_t> handles(found.begin(), found.end());
    const QString list = HandleText::plainList(handles);
    const QString count = QString::number(handles.size());
    // With no handles the status line stops after "0 handle(s)", without a colon and an empty
    // list.
    camera.setDebugLog(QStringLiteral("GetObjectHandles \u2192 ") + count + QStringLiteral(" handle(s)")
        + (handles.isEmpty() ? QString() : QStringLiteral(": ") + list));
    Log::shared().info("ptp.probe",
        QStringLiteral("GetObjectHandles count=") + count + QStringLiteral(" [") + list + QLatin1Char(']'));
}
