/*
 * Builds a simulated camera behind the real manager, then a workflow, model and shown screen on
 * top of it, so that a bench can drive a shot end to end. `SimulatedCanon` comes first, and
 * `CaptureOnScreen` hands the address of its `camera` to the workflow, so the camera must outlive
 * the screen. Connecting and closing both turn the event loop of the calling thread.
 */
#pragma once

#include "BenchSupport.h"
#include "camera/CanonCameraManager.h"
#include "foundation/DefaultsStore.h"
#include "platform/DeviceBrowser.h"
#include "session/CaptureSessionStore.h"
#include "simulated/SimulatedCanonBody.h"
#include "simulated/SimulatedUsbDeviceMonitor.h"
#include "ui/capture/CaptureScreen.h"
#include "workflow/CaptureScreenModel.h"
#include "workflow/CaptureWorkflow.h"

#include <memory>
#include <vector>

class DestinationRegistry;

namespace bench {

/// The simulated Canon body on a simulated bus and the real manager over it,
/// downloading into `scratch`; `connected` once its session is set up.
struct SimulatedCanon {
    std::shared_ptr<SimulatedCanonBody> body;
    std::shared_ptr<SimulatedUsbDeviceMonitor> monitor = std::make_shared<SimulatedUsbDeviceMonitor>();
    // Members are built in declaration order: this needs `monitor` before it, and `camera` below
    // takes `browser`.
    std::shared_ptr<DeviceBrowser> browser
        = std::make_shared<DeviceBrowser>(std::vector<std::shared_ptr<UsbDeviceMonitor>>{monitor});
    CanonCameraManager camera;
    bool connected = false;

    SimulatedCanon(const SimulatedCanonBody::Options& options, const QString& scratch)
        : body(std::make_shared<SimulatedCanonBody>(options))
        , camera(CanonCameraManager::Dependencies{browser, {}, {}, scratch, {}})
    {
        monitor->plugIn(SimulatedCanonBody::usbDeviceInfo(), body);
        camera.startAutoMonitor();
        // After 30 s without a connection this stays false and nothing is thrown, so the caller
        // has to check it.
        connected = waitUntil([&] { return camera.connectionState() == PTPConnectionState::connected(); }, 30000);
    }
    ~SimulatedCanon()
    {
        camera.disconnect();
        // Turns the loop while body and manager still exist, so the session can close; after 5 s
        // destruction goes on regardless.
        waitUntil([&] { return !body->hasOpenSession(); }, 5000);
    }
};

/// The capture workflow over the Canon body's manager, with the capture
/// screen on show at 1200 x 800 and the view on screen.
struct CaptureOnScreen {
    // Each member refers to the one above, so the reverse order of destruction takes the screen
    // down first.
    CaptureWorkflow workflow;
    CaptureScreenModel model;
    CaptureScreen screen;

    CaptureOnScreen(DefaultsStore& defaults, const QString& sessions, CanonCameraManager& camera,
        DestinationRegistry* destinations = nullptr)
        : workflow(dependencies(defaults, sessions, camera, destinations))
        , model(workflow, defaults, modelOptions())
        , screen(model)
    {
        screen.resize(1200, 800);
        screen.show();
        workflow.setViewVisible(true);
    }
    ~CaptureOnScreen() { workflow.setViewVisible(false); }

private:
    // Static because it runs in the initializer list, before any member exists.
    static CaptureWorkflow::Dependencies dependencies(
        DefaultsStore& defaults, const QString& sessions, CanonCameraManager& camera, DestinationRegistry* destinations)
    {
        CaptureWorkflow::Dependencies d;
        d.defaults = &defaults;
        d.store = CaptureSessionStore(sessions, QStringLiteral("0a1b2c3d"));
        d.destinations = destinations;
        d.camera = &camera;
        d.cameraPermission = [] { return CameraPermission::Result::granted; };
        d.compositing.cutOut = false;
        return d;
    }
    static CaptureScreenModel::Options modelOptions()
    {
        CaptureScreenModel::Options options;
        options.cameraAvailable = [] { return true; };
        return options;
    }
};

} // namespace bench
