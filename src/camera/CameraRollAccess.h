#pragma once

#include "foundation/UnifiedPhotoInfo.h"
#include "ptp/CameraItem.h"

#include <functional>

class QObject;

/// What the camera-roll screen asks of a camera beyond its interface's `items`: the
/// details of one file for the inspector, and "Download All".
class CameraRollAccess {
public:
    virtual UnifiedPhotoInfo unifiedInfo(const CameraItem& item) const = 0;
    /// Copies every listed file into the camera-roll download folder, then `done` on the
    /// GUI thread once the last has been tried (not when `context` is gone by then).
    virtual void downloadAllItems(QObject* context, std::function<void()> done) = 0;

protected:
    ~CameraRollAccess() = default;
};
