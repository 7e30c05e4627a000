/*
 * Carries a transaction as containers. `exchange` builds the command and, if needed, a data
 * container, hands both to `exchangeContainers` and unpacks what comes back into a reply, passing
 * link errors on unchanged. Pushed events take a separate path: `receiveEventContainer` decodes
 * them and gives them to `deliverEvent`.
 */
#include "ptp/PtpContainerTransport.h"

#include "foundation/Log.h"
#include "ptp/PtpContainer.h"

PtpTransport::Result PtpContainerTransport::exchange(
    std::uint32_t transactionId, const Request& request, const PtpTimeouts& timeouts)
{
    Outgoing outgoing{request.opcode, transactionId,
        PtpContainer::command(request.opcode, transactionId, request.parameters), {}};
    // Tests whether there is a data-out phase, not its size: an empty byte array still gets a data
    // container.
    if (request.dataOut)
        outgoing.data = PtpContainer::data(request.opcode, transactionId, *request.dataOut);

    auto incoming = exchangeContainers(outgoing, timeouts);
    if (!incoming)
        return std::unexpected(incoming.error());

    // Like the response's, the data container's code and transaction ID are not compared with the command's.
    Reply reply;
    if (!incoming->data.isEmpty()) {
        auto payload = PtpContainer::takeDataPayload(std::move(incoming->data), kMaxDataInBytes);
        if (!payload)
            return std::unexpected(PtpTransportError{PtpTransportError::Kind::malformed, payload.error()});
        reply.dataIn = std::move(*payload);
    }
    // Read after the data, so a malformed data container is the error reported even when the
    // response is unreadable as well.
    const auto response = PtpContainer::readResponse(incoming->response);
    if (!response)
        return std::unexpected(PtpTransportError{PtpTransportError::Kind::invalidResponse,
            QStringLiteral("response container of %1 bytes holds no response code").arg(incoming->response.size())});
    reply.code = response->code;
    reply.parameters = response->parameters;
    return reply;
}

void PtpContainerTransport::receiveEventContainer(const QByteArray& container)
{
    auto event = PtpContainer::readEvent(container);
    if (!event) {
        // No caller waits for an event, so the log is the only place its error goes.
        Log::shared().error("ptp.wire", QStringLiteral("dropped event container: ") + event.error());
        return;
    }
    deliverEvent(PtpEvent{event->code, event->transactionId, std::move(event->parameters)});
}
