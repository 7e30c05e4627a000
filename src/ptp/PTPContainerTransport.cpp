/*
 * Runs a PTP transaction over whole containers: the request is encoded, handed to the backend
 * through `exchangeContainers`, and what comes back is decoded into one reply. The data container
 * is checked before the response, so when both are bad the data error is the one reported. Pushed
 * events take a separate path, from `receiveEventContainer` to `deliverEvent`.
 */
#include "ptp/PTPContainerTransport.h"

#include "foundation/Log.h"
#include "ptp/PTPContainer.h"

PTPTransport::Result PTPContainerTransport::exchange(
    std::uint32_t transactionId, const Request& request, const PTPTimeouts& timeouts)
{
    Outgoing outgoing{request.opcode, transactionId,
        PTPContainer::command(request.opcode, transactionId, request.parameters), {}, maxDataInBytes(),
        request.onDataIn};
    // A `dataOut` that is set but empty still yields a 12-byte container, so the backend can tell
    // it from an operation that sends no data.
    if (request.dataOut)
        outgoing.data = PTPContainer::data(request.opcode, transactionId, *request.dataOut);

    auto incoming = exchangeContainers(outgoing, timeouts);
    if (!incoming)
        return std::unexpected(incoming.error());

    // Like the response's, the data container's code and transaction ID are not compared with the command's.
    Reply reply;
    if (!incoming->data.isEmpty()) {
        auto payload = PTPContainer::takeDataPayload(std::move(incoming->data), outgoing.maxDataInBytes);
        if (!payload)
            return std::unexpected(PTPTransportError{PTPTransportError::Kind::malformed, payload.error()});
        reply.dataIn = std::move(*payload);
    }
    const auto response = PTPContainer::readResponse(incoming->response);
    if (!response)
        return std::unexpected(PTPTransportError{PTPTransportError::Kind::invalidResponse,
            QStringLiteral("response container of %1 bytes holds no response code").arg(incoming->response.size())});
    // Any code counts as a completed exchange; judging it is left to the caller.
    reply.code = response->code;
    reply.parameters = response->parameters;
    return reply;
}

void PTPContainerTransport::receiveEventContainer(const QByteArray& container)
{
    auto event = PTPContainer::readEvent(container);
    if (!event) {
        Log::shared().error("ptp.wire", QStringLiteral("dropped event container: ") + event.error());
        return;
    }
    deliverEvent(PTPEvent{event->code, event->transactionId, std::move(event->parameters)});
}
