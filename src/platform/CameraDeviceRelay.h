#pragma once

#include "platform/CameraDevice.h"

#include <QMetaObject>

#include <mutex>

/// Hands work from other threads (the worker, the transport's event thread)
/// to the device on the GUI thread, and stops doing so once the device is
/// being destroyed.
struct CameraDevice::Relay {
    std::mutex mutex;
    CameraDevice* device = nullptr;

    template <typename Work>
    void post(Work work)
    {
        std::lock_guard lock(mutex);
        if (device)
            QMetaObject::invokeMethod(
                device, [target = device, work = std::move(work)] { work(target); }, Qt::QueuedConnection);
    }
};
