#include "ptp/PTPSession.h"

#include "foundation/Log.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPResponse.h"

#include <QStringList>

namespace {

QString sendLine(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, qsizetype payloadSize)
{
    QStringList shown;
    for (const std::uint32_t parameter : parameters)
        shown.append(QStringLiteral("0x") + ptpHex8(parameter));
    return QStringLiteral("send opcode=0x") + ptpHex4(opcode) + QStringLiteral(" params=[")
        + shown.join(QStringLiteral(", ")) + QStringLiteral("] payload=") + QString::number(payloadSize)
        + QStringLiteral(" bytes");
}

QString responseLine(const PTPSession::Response& response)
{
    return QStringLiteral("response code=0x") + ptpHex4(response.code)
        + (response.isOK() ? QStringLiteral(" (OK)") : QStringLiteral(" (ERROR)")) + QStringLiteral(" params=")
        + QString::number(response.parameters.size()) + QStringLiteral(" dataLen=")
        + QString::number(response.data.size());
}

PTPError fromTransport(const PTPTransportError& error, std::uint16_t opcode)
{
    switch (error.kind) {
    case PTPTransportError::Kind::closed: return PTPError::notConnected(opcode);
    case PTPTransportError::Kind::invalidResponse: return PTPError::invalidResponse(opcode);
    default: return PTPError::osError(error.message, opcode);
    }
}

} // namespace

bool PTPSession::Response::isOK() const
{
    return code == PTPResponse::ok;
}

std::expected<void, PTPError> PTPSession::Response::throwIfError() const
{
    if (isOK())
        return {};
    return std::unexpected(PTPError::cameraError(code, opcode));
}

PTPSession::PTPSession(std::weak_ptr<PTPTransport> camera, std::shared_ptr<Sleeper> sleeper)
    : m_camera(std::move(camera))
    , m_sleeper(sleeper ? std::move(sleeper) : Sleeper::system())
{
}

PTPSession::Result PTPSession::send(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters,
    const std::optional<QByteArray>& payload, bool quiet) const
{
    return transact(PTPTransport::Request{opcode, parameters, payload, {}}, quiet);
}

PTPSession::Result PTPSession::receive(
    std::uint16_t opcode, const std::vector<std::uint32_t>& parameters, PTPTransport::DataInProgress onDataIn) const
{
    return transact(PTPTransport::Request{opcode, parameters, std::nullopt, std::move(onDataIn)}, false);
}

PTPSession::Result PTPSession::transact(PTPTransport::Request request, bool quiet) const
{
    const std::uint16_t opcode = request.opcode;
    // Holding the transport for the whole exchange keeps it alive until the answer is in.
    const std::shared_ptr<PTPTransport> transport = camera();
    if (!transport)
        return std::unexpected(PTPError::notConnected(opcode));
    if (!quiet)
        Log::shared().debug(
            "ptp.wire", sendLine(opcode, request.parameters, request.dataOut ? request.dataOut->size() : 0));

    auto reply = transport->transact(std::move(request));
    if (!reply)
        return std::unexpected(fromTransport(reply.error(), opcode));

    Response response{reply->code, std::move(reply->parameters), std::move(reply->dataIn), opcode};
    if (!quiet)
        Log::shared().debug("ptp.wire", responseLine(response));
    return response;
}

PTPSession::Result PTPSession::sendWithBusyRetry(std::uint16_t opcode, const std::vector<std::uint32_t>& parameters,
    const std::optional<QByteArray>& payload, bool quiet, double retryDelay, int maxRetries, std::stop_token stop) const
{
    auto response = send(opcode, parameters, payload, quiet);
    int retries = 0;
    const auto delay = std::chrono::nanoseconds(static_cast<std::int64_t>(std::max(0.0, retryDelay) * 1e9));
    while (response && response->code == PTPResponse::deviceBusy && retries < maxRetries) {
        ++retries;
        m_sleeper->sleepFor(delay, stop); // cut short by a stop request: retry at once
        response = send(opcode, parameters, payload, true);
    }
    if (response && retries > 0 && response->code != PTPResponse::deviceBusy) {
        Log::shared().info("ptp",
            QStringLiteral("opcode 0x") + ptpHex4(opcode) + QStringLiteral(" ready after ") + QString::number(retries)
                + (retries == 1 ? QStringLiteral(" retry") : QStringLiteral(" retries")) + QStringLiteral(" (")
                + QString::number(retryDelay * retries, 'f', 2) + QStringLiteral("s)"));
    }
    return response;
}
