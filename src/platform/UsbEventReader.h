#pragma once

#include "platform/BulkPipe.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <thread>

/// Reads the event containers a device pushes on its interrupt endpoint, on
/// a thread of its own, and hands each whole container to `onEvent` on that
/// thread. When the device goes away it calls `onGone` once and ends.
/// Stopping takes at most one poll interval.
class UsbEventReader {
public:
    using EventHandler = std::function<void(const QByteArray& container)>;
    using GoneHandler = std::function<void(const UsbError& error)>;

    static constexpr std::chrono::milliseconds kPollInterval{200};

    UsbEventReader(std::shared_ptr<BulkPipe> pipe, EventHandler onEvent, GoneHandler onGone);
    ~UsbEventReader();
    UsbEventReader(const UsbEventReader&) = delete;
    UsbEventReader& operator=(const UsbEventReader&) = delete;

    /// Ends the thread and waits for it.
    void stop();

private:
    void run(std::stop_token stop);

    std::shared_ptr<BulkPipe> m_pipe;
    EventHandler m_onEvent;
    GoneHandler m_onGone;
    std::jthread m_thread;
};
