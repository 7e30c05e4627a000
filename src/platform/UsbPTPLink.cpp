/*
 * Carries one PTP transaction over a bulk pipe and puts the pipe back in order when it fails.
 * exchange() writes the command and any data-out container, then receive() reads containers until
 * the response turns up. A failed step passes its error through failed(), which either marks the
 * device gone or runs recover(), and the caller gets that error with the operation and phase in
 * front. m_gone stays set once a noDevice error sets it, so later exchanges end before they touch
 * the pipe.
 */
#include "platform/UsbPTPLink.h"

#include "foundation/Log.h"
#include "platform/UsbClassRequests.h"
#include "platform/UsbDeadline.h"
#include "ptp/PTPContainer.h"
#include "ptp/PTPTransport.h"

namespace {

QString hex4(std::uint16_t code)
{
    // Only the digits are upper-cased and padded, so code 26 gives "0x001A".
    return QStringLiteral("0x") + QString::number(code, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

constexpr std::chrono::milliseconds kRecoveryTimeout{2000};
constexpr std::chrono::milliseconds kDrainReadTimeout{20};
constexpr int kMaxDrainReads = 64;

} // namespace

// m_pipe must stay declared before the writer and the reader, which are built from it. The
// lambda's raw pointer stays valid because m_pipe outlives m_reader.
UsbPTPLink::UsbPTPLink(std::shared_ptr<BulkPipe> pipe)
    : m_pipe(std::move(pipe))
    , m_writer(*m_pipe)
    , m_reader([pipe = m_pipe.get()](
                   std::span<char> buffer, std::chrono::milliseconds timeout) { return pipe->read(buffer, timeout); },
          m_pipe->packetSize())
{
}

std::expected<UsbPTPLink::Incoming, UsbError> UsbPTPLink::exchange(std::uint32_t transactionId, QByteArrayView command,
    QByteArrayView dataOut, const PTPTimeouts& timeouts, qsizetype maxDataInBytes,
    const PTPTransport::DataInProgress& onDataIn)
{
    if (m_gone)
        return std::unexpected(UsbError::noDevice(QStringLiteral("the device is gone")));
    const auto head = PTPContainer::readHeader(command);
    // A command too short for a header shows up as 0x0000 in messages but is still sent.
    const QString operation = QStringLiteral("operation %1").arg(hex4(head ? head->code : 0));

    if (auto sent = m_writer.write(command, timeouts.commandTimeoutMs); !sent)
        return std::unexpected(failed(sent.error(), transactionId, UsbEndpoint::bulkOut)
                                   .prefixed(operation + QStringLiteral(", command")));
    if (!dataOut.isEmpty()) {
        if (auto sent = m_writer.write(dataOut, timeouts.dataTimeoutMs(dataOut.size())); !sent)
            return std::unexpected(failed(sent.error(), transactionId, UsbEndpoint::bulkOut)
                                       .prefixed(operation + QStringLiteral(", data-out phase")));
    }
    auto incoming = receive(transactionId, timeouts, maxDataInBytes, onDataIn);
    if (!incoming)
        return std::unexpected(failed(incoming.error(), transactionId, UsbEndpoint::bulkIn)
                                   .prefixed(operation + QStringLiteral(", answer")));
    return incoming;
}

std::expected<UsbPTPLink::Incoming, UsbError> UsbPTPLink::receive(std::uint32_t transactionId,
    const PTPTimeouts& timeouts, qsizetype maxDataInBytes, const PTPTransport::DataInProgress& onDataIn)
{
    Incoming incoming;
    const auto bodyTimeout = [&](qint64 length) { return timeouts.dataTimeoutMs(length); };
    const UsbContainerReader::DataProgress progress{transactionId, onDataIn};
    int stale = 0;
    for (;;) {
        auto container = m_reader.read(maxDataInBytes, timeouts.commandTimeoutMs, bodyTimeout, progress);
        if (!container)
            return std::unexpected(container.error());
        // The dereference relies on the reader returning containers that hold at least a whole
        // header.
        const auto head = *PTPContainer::readHeader(*container);
        // The signed difference keeps the order across the 32-bit wrap: while waiting for 2, a
        // container of 0xFFFFFFFF gives 3 and counts as older, but one of 5 gives -3 and is
        // handled as ours.
        if (head.transactionId != transactionId) {
            // Left over from a transaction that was abandoned; an answer to a later one is taken as ours.
            const bool older = static_cast<std::int32_t>(transactionId - head.transactionId) > 0;
            // Eight stale containers are dropped; the ninth ends in the protocol error below.
            if (older && ++stale <= kMaxStaleContainers) {
                Log::shared().debug("usb",
                    QStringLiteral("dropped a container of type %1 from transaction %2 while waiting for %3")
                        .arg(head.type)
                        .arg(head.transactionId)
                        .arg(transactionId));
                continue;
            }
            if (older)
                return std::unexpected(UsbError::protocol(QStringLiteral("only containers of earlier transactions")));
        }
        if (head.type == static_cast<std::uint16_t>(PTPContainerType::response)) {
            incoming.response = std::move(*container);
            return incoming;
        }
        // A second data container is refused too. The emptiness test works even for a data phase
        // without payload, since the stored container includes its header.
        if (head.type != static_cast<std::uint16_t>(PTPContainerType::data) || !incoming.data.isEmpty())
            return std::unexpected(UsbError::protocol(
                QStringLiteral("a container of type %1 where a data or response container belongs").arg(head.type)));
        incoming.data = std::move(*container);
    }
}

UsbError UsbPTPLink::failed(UsbError error, std::uint32_t transactionId, std::optional<UsbEndpoint> stalled)
{
    if (error.kind == UsbError::Kind::noDevice) {
        m_gone = true;
        return error;
    }
    // Only a stall names an endpoint to clear; after a timeout, for example, recover() gets
    // nullopt and sends a cancel request first.
    recover(transactionId, error.kind == UsbError::Kind::stall ? stalled : std::nullopt);
    return error;
}

void UsbPTPLink::recover(std::uint32_t transactionId, std::optional<UsbEndpoint> stalled)
{
    BulkPipe& pipe = *m_pipe;
    // A halted endpoint means the device already gave the transaction up; otherwise tell it to.
    if (!stalled) {
        if (auto cancelled = UsbClassRequests::cancel(pipe, transactionId, kRecoveryTimeout);
            !cancelled && cancelled.error().kind == UsbError::Kind::noDevice) {
            m_gone = true;
            return;
        }
    }
    // A failure other than a lost device is logged, and the drain below still runs.
    if (auto recovered = UsbClassRequests::recover(pipe, stalled, kRecoveryTimeout); !recovered) {
        if (recovered.error().kind == UsbError::Kind::noDevice) {
            m_gone = true;
            return;
        }
        Log::shared().error("usb",
            QStringLiteral("recovery after transaction %1: %2").arg(transactionId).arg(recovered.error().message));
    }
    // Whatever the device queued before it saw the cancel belongs to no one.
    m_reader.discardBuffered();
    QByteArray scratch(UsbContainerReader::kDefaultFirstReadBytes, Qt::Uninitialized);
    // The first failed read, such as a timeout once nothing more arrives, ends the drain. The cap
    // keeps a device that goes on sending from holding the caller here.
    for (int i = 0; i < kMaxDrainReads; ++i) {
        auto got
            = pipe.read(std::span<char>(scratch.data(), static_cast<std::size_t>(scratch.size())), kDrainReadTimeout);
        if (!got) {
            if (got.error().kind == UsbError::Kind::noDevice)
                m_gone = true;
            break;
        }
    }
    Log::shared().info("usb", QStringLiteral("recovered the pipe after transaction %1").arg(transactionId));
}
