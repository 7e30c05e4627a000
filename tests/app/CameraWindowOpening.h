#pragma once

#include "app/MainWindow.h"
#include "foundation/AppEvents.h"
#include "support/FindWidgets.h"
#include "support/TestSupport.h"
#include "ui/camera/PTPCameraTab.h"
#include "ui/shell/CameraSheet.h"

#include <chrono>

/// The camera window of `window`, opened as the camera banner and the Beta row open it, once
/// it shows the connected camera; null when there is none within 30 s.
inline PTPCameraTab* openCameraWindow(MainWindow& window)
{
    emit AppEvents::shared().openPTPCameraSheet();
    CameraSheet* sheet = uitest::findNamed<CameraSheet>(window, "cameraSheet");
    auto* tab = sheet ? sheet->findChild<PTPCameraTab*>() : nullptr;
    if (!tab || !testsupport::waitUntil([&] { return tab->showsRootView(); }, std::chrono::seconds(30)))
        return nullptr;
    return tab;
}
