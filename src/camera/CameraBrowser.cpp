#include "camera/CameraBrowser.h"

#include <mutex>

namespace CameraBrowser {

std::shared_ptr<DeviceBrowser> shared()
{
    // The managers own it, so it goes with the last of them, while the application still exists.
    static std::mutex mutex;
    static std::weak_ptr<DeviceBrowser> existing;
    std::lock_guard lock(mutex);
    std::shared_ptr<DeviceBrowser> browser = existing.lock();
    if (!browser) {
        browser = std::shared_ptr<DeviceBrowser>(DeviceBrowser::forThisSystem());
        existing = browser;
    }
    return browser;
}

} // namespace CameraBrowser
