#pragma once

#include "app/QuorvexApp.h"
#include "support/FakeCameraManager.h"

/// The application with its main window shown, over a camera that is never connected.
struct ShownApp {
    FakeCameraManager camera;
    QuorvexApp app;

    ShownApp()
    {
        app.setCameraManager(&camera);
        app.showMainWindow();
    }
    MainWindow* window() const { return app.mainWindow(); }
};
