/*
 * Puts the link and the event reader on one shared pipe and turns their failures into transport
 * errors. Transactions take m_linkMutex, while events arrive on the reader's thread without it.
 * Both sides report a lost device through markGone(), which lets the handler run once.
 */
#include "platform/UsbPTPTransport.h"

UsbPTPTransport::UsbPTPTransport(std::shared_ptr<BulkPipe> pipe, GoneHandler onGone)
    : m_pipe(std::move(pipe))
    , m_link(std::make_unique<UsbPTPLink>(m_pipe))
    , m_onGone(std::move(onGone))
{
    // Built last because its thread may call back into this object at once.
    m_events = std::make_unique<UsbEventReader>(
        m_pipe, [this](const QByteArray& container) { receiveEventContainer(container); },
        [this](const UsbError&) { markGone(); });
}

UsbPTPTransport::~UsbPTPTransport()
{
    close();
}

void UsbPTPTransport::close()
{
    // Set before the lock, so a transaction that gets the mutex ahead of close() fails instead of
    // starting.
    m_closed = true;
    std::lock_guard lock(m_linkMutex);
    m_events.reset(); // joins its thread
    m_link.reset();
    m_pipe.reset();
}

void UsbPTPTransport::markGone()
{
    // Set before the handler runs, so isGone() is already true inside it.
    m_gone = true;
    std::call_once(m_goneOnce, [this] {
        if (m_onGone)
            m_onGone();
    });
}

PTPTransportError UsbPTPTransport::toTransportError(const UsbError& error)
{
    using Kind = PTPTransportError::Kind;
    switch (error.kind) {
    case UsbError::Kind::noDevice: return {Kind::closed, error.message};
    case UsbError::Kind::timeout: return {Kind::timeout, error.message};
    case UsbError::Kind::protocol:
    case UsbError::Kind::overflow: return {Kind::malformed, error.message};
    case UsbError::Kind::stall:
    case UsbError::Kind::busy:
    case UsbError::Kind::accessDenied:
    case UsbError::Kind::io: break;
    }
    return {Kind::io, error.message};
}

std::expected<PTPContainerTransport::Incoming, PTPTransportError> UsbPTPTransport::exchangeContainers(
    const Outgoing& outgoing, const PTPTimeouts& timeouts)
{
    if (m_gone)
        return std::unexpected(
            PTPTransportError{PTPTransportError::Kind::closed, QStringLiteral("the camera is gone")});
    std::lock_guard lock(m_linkMutex);
    // Checked under the lock, as close() may have dropped the link while this call waited.
    if (m_closed || !m_link)
        return std::unexpected(
            PTPTransportError{PTPTransportError::Kind::closed, QStringLiteral("the camera's session is closed")});
    auto incoming = m_link->exchange(
        outgoing.transactionId, outgoing.command, outgoing.data, timeouts, outgoing.maxDataInBytes, outgoing.onDataIn);
    if (!incoming) {
        // The gone handler runs here with m_linkMutex held, so it must not call close(), which
        // locks the same mutex.
        if (m_link->isGone())
            markGone();
        return std::unexpected(toTransportError(incoming.error()));
    }
    return Incoming{std::move(incoming->data), std::move(incoming->response)};
}
