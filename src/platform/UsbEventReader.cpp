/*
 * Runs a polling loop on its own thread that turns interrupt transfers into whole event
 * containers. The thread starts in the constructor if the pipe has an interrupt endpoint, and ends
 * on a stop request or when the device is gone. Other errors are logged and the loop goes on.
 */
#include "platform/UsbEventReader.h"

#include "foundation/Log.h"
#include "platform/UsbContainerReader.h"

namespace {

// Interrupt packets are small; a whole event container fits one transfer of this size.
constexpr int kInterruptTransferBytes = 1024;
constexpr std::chrono::milliseconds kPauseAfterError{100};

} // namespace

UsbEventReader::UsbEventReader(std::shared_ptr<BulkPipe> pipe, EventHandler onEvent, GoneHandler onGone)
    : m_pipe(std::move(pipe))
    , m_onEvent(std::move(onEvent))
    , m_onGone(std::move(onGone))
{
    if (m_pipe->hasInterruptEndpoint())
        m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

UsbEventReader::~UsbEventReader()
{
    stop();
}

void UsbEventReader::stop()
{
    // Without an interrupt endpoint, or after an earlier stop, there is no thread to join.
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}

void UsbEventReader::run(std::stop_token stop)
{
    BulkPipe* pipe = m_pipe.get();
    UsbContainerReader reader([pipe](std::span<char> buffer,
                                  std::chrono::milliseconds timeout) { return pipe->readInterrupt(buffer, timeout); },
        kInterruptTransferBytes, kInterruptTransferBytes);
    const auto bodyTimeout = [](qint64) { return kPollInterval; };
    while (!stop.stop_requested()) {
        auto container = reader.read(0, kPollInterval, bodyTimeout);
        if (container) {
            m_onEvent(*container);
            continue;
        }
        switch (container.error().kind) {
        case UsbError::Kind::timeout: break;
        // The handler runs on this thread, so it must not call stop(), which would join the thread
        // from itself.
        case UsbError::Kind::noDevice: m_onGone(container.error()); return;
        case UsbError::Kind::stall: pipe->clearHalt(UsbEndpoint::interruptIn); [[fallthrough]];
        default:
            Log::shared().error("usb", QStringLiteral("event endpoint: ") + container.error().message);
            // Bytes left from a broken container would otherwise be taken for the start of the
            // next one.
            reader.discardBuffered();
            std::this_thread::sleep_for(kPauseAfterError);
            break;
        }
    }
}
