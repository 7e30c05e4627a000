#pragma once

#include "platform/BulkPipe.h"
#include "platform/UsbEventReader.h"
#include "platform/UsbPTPLink.h"
#include "ptp/PTPContainerTransport.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

/// The PTP transport of a USB still-image interface: transactions over the
/// bulk endpoints (one at a time, from any thread, in arrival order), pushed
/// events from the interrupt endpoint to the event handler. Once the device
/// is gone, or the transport is closed, the transaction in flight ends with
/// an error and so does every waiting and later one, at once.
class UsbPTPTransport final : public PTPContainerTransport {
public:
    /// Called once, on the thread that noticed, when the device goes away.
    using GoneHandler = std::function<void()>;

    explicit UsbPTPTransport(std::shared_ptr<BulkPipe> pipe, GoneHandler onGone = {});
    ~UsbPTPTransport() override;

    /// Stops the event reader, waits for the transaction in flight, and lets
    /// the pipe go (so the device can be opened again); later transactions
    /// fail with `closed`.
    void close();

    bool isGone() const { return m_gone.load(); }

    /// The error a USB failure becomes for the layers above.
    static PTPTransportError toTransportError(const UsbError& error);

protected:
    std::expected<Incoming, PTPTransportError> exchangeContainers(
        const Outgoing& outgoing, const PTPTimeouts& timeouts) override;

private:
    void markGone();

    /// Held while a transaction uses the link; `close` takes it to let the pipe go.
    std::mutex m_linkMutex;
    std::shared_ptr<BulkPipe> m_pipe;
    std::unique_ptr<UsbPTPLink> m_link;
    GoneHandler m_onGone;
    std::atomic<bool> m_gone{false};
    std::atomic<bool> m_closed{false};
    std::once_flag m_goneOnce;
    // Last: its thread calls back into the members above, so it stops first.
    std::unique_ptr<UsbEventReader> m_events;
};
