#pragma once

#include "camera/CanonCameraManager.h"

/// What the tests read and drive of a Canon manager beyond what the application does:
/// the body under it, its choices, and the folder the camera roll is copied to.
struct CanonManagerProbe {
    /// The command controller of the open session, or none.
    static std::shared_ptr<CanonCameraController> controller(const CanonCameraManager& manager)
    {
        return manager.currentController();
    }
    /// The camera the manager serves, or none.
    static std::shared_ptr<CameraDevice> camera(const CanonCameraManager& manager) { return manager.m_connectedCamera; }
    static bool decodesArrivals(const CanonCameraManager& manager) { return manager.m_decodeArrivals; }
    static bool autoStartsSession(const CanonCameraManager& manager) { return manager.m_autoStartSessionOnConnect; }
    static QString manufacturerName(std::int32_t vendorId) { return CanonCameraManager::manufacturerName(vendorId); }
    static void refreshCameraRoll(CanonCameraManager& manager) { manager.refreshCameraRoll(); }
    static QString cameraRollFolder() { return CanonCameraManager::cameraRollDownloadDirectory(); }
};
