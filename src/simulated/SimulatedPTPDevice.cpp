/*
 * Turns containers from the host into operations and sends their results back through the attached
 * pipe. A command without a data-out phase is performed at once; one with that phase is parked in
 * m_awaitingData until a data container with the same transaction ID completes it. m_mutex guards
 * the pipe pointer, the parked command and the error list. It is not recursive, so it is released
 * before perform(), aborted() and the calls into the pipe, which leaves a subclass free to call
 * pipe() or pushEvent() from there.
 */
#include "simulated/SimulatedPTPDevice.h"

#include "platform/UsbClassRequests.h"
#include "ptp/PTPContainer.h"
#include "simulated/SimulatedBulkPipe.h"

namespace {

constexpr std::uint16_t kGeneralError = 0x2002;

} // namespace

SimulatedPTPDevice::Answer SimulatedPTPDevice::ok(std::vector<std::uint32_t> parameters)
{
    Answer answer;
    answer.parameters = std::move(parameters);
    return answer;
}

SimulatedPTPDevice::Answer SimulatedPTPDevice::withData(QByteArray data)
{
    Answer answer;
    answer.dataIn = std::move(data);
    return answer;
}

SimulatedPTPDevice::Answer SimulatedPTPDevice::code(std::uint16_t code)
{
    Answer answer;
    answer.code = code;
    return answer;
}

void SimulatedPTPDevice::attach(SimulatedBulkPipe* pipe)
{
    std::lock_guard lock(m_mutex);
    m_pipe = pipe;
}

SimulatedBulkPipe* SimulatedPTPDevice::pipe() const
{
    std::lock_guard lock(m_mutex);
    return m_pipe;
}

QStringList SimulatedPTPDevice::protocolErrors() const
{
    std::lock_guard lock(m_mutex);
    return m_protocolErrors;
}

// Without an attached pipe the event is dropped, not kept for later.
void SimulatedPTPDevice::pushEvent(
    std::uint16_t code, std::vector<std::uint32_t> parameters, std::uint32_t transactionId)
{
    if (SimulatedBulkPipe* target = pipe())
        target->sendEvent(PTPContainer::withParameters(PTPContainerType::event, code, transactionId, parameters));
}

void SimulatedPTPDevice::containerFromHost(QByteArray container)
{
    // A container whose header cannot be read gets no answer and leaves no entry in the error
    // list.
    const auto head = PTPContainer::readHeader(container);
    if (!head)
        return;
    std::optional<Operation> ready;
    {
        std::lock_guard lock(m_mutex);
        if (head->type == static_cast<std::uint16_t>(PTPContainerType::command)) {
            if (m_awaitingData)
                m_protocolErrors << QStringLiteral("a command while the data of 0x%1 was awaited")
                                        .arg(m_awaitingData->opcode, 4, 16, QLatin1Char('0'));
            Operation operation{head->code, head->transactionId, PTPContainer::readResponse(container)->parameters, {}};
            // hasDataOut() runs under m_mutex here, so an override must not call pipe(),
            // pushEvent() or protocolErrors().
            if (hasDataOut(head->code))
                m_awaitingData = std::move(operation);
            else
                ready = std::move(operation);
        } else if (head->type == static_cast<std::uint16_t>(PTPContainerType::data) && m_awaitingData
            && m_awaitingData->transactionId == head->transactionId) {
            // A container of just the header gives an empty but present dataOut, which still
            // counts as received data below.
            m_awaitingData->dataOut = container.sliced(PTPContainerHeader::kSize);
            // The exchange empties the slot; a plain move would leave the optional engaged and the
            // next command would be reported as an interruption.
            ready = std::exchange(m_awaitingData, std::nullopt);
        } else {
            m_protocolErrors << QStringLiteral("an unexpected container of type %1 for transaction %2")
                                    .arg(head->type)
                                    .arg(head->transactionId);
            if (head->type == static_cast<std::uint16_t>(PTPContainerType::data))
                ready = Operation{head->code, head->transactionId, {}, {}};
        }
    }
    // Stray data for an opcode with a data-out phase arrives here without dataOut, so it gets the
    // general error and perform() is not called.
    if (ready)
        answer(*ready, ready->dataOut || !hasDataOut(ready->opcode) ? perform(*ready) : code(kGeneralError));
}

void SimulatedPTPDevice::answer(const Operation& operation, const Answer& answer)
{
    SimulatedBulkPipe* target = pipe();
    if (!target || answer.silent)
        return;
    if (answer.haltDataIn) {
        target->halt(UsbEndpoint::bulkIn);
        return;
    }
    // Present but empty data still produces a data phase, with a header announcing zero bytes.
    if (answer.dataIn) {
        const QByteArray& payload = *answer.dataIn;
        QByteArray head = PTPContainer::dataHeader(operation.opcode, operation.transactionId, payload.size());
        if (answer.truncateDataTo) {
            // The minimum keeps first() within the payload: a limit of 500 on 200 bytes sends all
            // 200.
            target->sendContainer({head, payload.first(std::min(*answer.truncateDataTo, payload.size()))});
            return;
        }
        target->sendContainer({head, payload});
    }
    target->sendContainer({PTPContainer::withParameters(
        PTPContainerType::response, answer.code, operation.transactionId, answer.parameters)});
}

// The ID is not needed, since at most one command is parked.
void SimulatedPTPDevice::cancelTransaction(std::uint32_t)
{
    {
        std::lock_guard lock(m_mutex);
        m_awaitingData.reset();
    }
    if (SimulatedBulkPipe* target = pipe())
        target->discardBulkIn();
    aborted();
}

void SimulatedPTPDevice::reset()
{
    {
        std::lock_guard lock(m_mutex);
        m_awaitingData.reset();
    }
    aborted();
}

std::uint16_t SimulatedPTPDevice::status()
{
    return UsbClassRequests::kStatusOk;
}
