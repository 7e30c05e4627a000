#pragma once

#include "foundation/async/CoTask.h"

#include <QString>

#include <cstdint>

class CanonCameraManager;

/// The tether screen's step-by-step commands for the Canon body: probes,
/// single set-up steps, capture-destination writes, manual shooting and
/// downloads, the capture session's loops one at a time, remote mode and the
/// UI lock. They borrow the manager's command controller and device worker
/// and report through its status line (`debugLog`); the application's own
/// paths never call them.
///
/// It keeps no state of its own: any number may stand over one manager, and
/// each command's sequence runs in the manager's scope, so it may outlive
/// the object that started it.
class CanonDebugCommands final {
public:
    explicit CanonDebugCommands(CanonCameraManager& camera)
        : m_camera(camera)
    {
    }

    // Capture session.
    void debugStartSession();
    void debugStopSession();
    void debugStartHandleCollector();
    void debugStartHandleDownloader();
    void debugStopHandleCollector();
    void debugStopHandleDownloader();
    void debugSetupShooting();
    void debugCollectHandles();
    void debugDownloadCollected();

    // Polling and the auto-poller.
    void debugPollEvents();
    void debugStartPoller();
    void debugStopPoller();

    // Manual shooting and download commands.
    void debugShootOnly();
    void debugDownloadNext();
    void debugClearCollected();
    void debugLockDownloadUnlock();
    void debugDownloadAll();
    void debugTryUILock();
    void debugTryUIUnlock();
    void debugEnterRemoteMode();
    void debugLeaveRemoteMode();

    // Step-by-step setup and probes.
    void debugStepSetRemoteMode();
    void debugStepSetEventMode();
    void debugStepSetEventModeInterrupt();
    void debugStepSetCaptureDest();
    void debugStepSetHostCapacity();
    void debugSetCaptureDestCard();
    void debugSetCaptureDestSDRAM();
    void debugSetCaptureDestBothCard1();
    void debugSetCaptureDestBoth();
    void debugProbeDeviceInfo();
    void debugProbeStorageIDs();
    void debugProbeObjectHandles();

    /// Passes "DL Collected" makes at most.
    static constexpr int kMaxDrainPasses = 50;

private:
    // The sequences take the manager, never this object, which may be gone before they end.
    static Co::Task<> downloadCollected(CanonCameraManager& camera);
    static Co::Task<> shootOnly(CanonCameraManager& camera);
    static Co::Task<> downloadNext(CanonCameraManager& camera);
    static Co::Task<> lockDownloadUnlock(CanonCameraManager& camera);
    static Co::Task<> uiLock(CanonCameraManager& camera, bool lock);
    static Co::Task<> remoteModeCommand(CanonCameraManager& camera, bool enter);
    static Co::Task<> setupStep(CanonCameraManager& camera, int step);
    static Co::Task<> writeCaptureDestination(CanonCameraManager& camera, std::uint32_t value, QString label);
    static Co::Task<> probeDeviceInfo(CanonCameraManager& camera);
    static Co::Task<> probeStorageIds(CanonCameraManager& camera);
    static Co::Task<> probeObjectHandles(CanonCameraManager& camera);

    CanonCameraManager& m_camera;
};
