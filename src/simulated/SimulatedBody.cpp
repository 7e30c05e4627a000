#include "simulated/SimulatedBody.h"

#include "ptp/PTPResponse.h"
#include "simulated/SimulatedBulkPipe.h"

#include <QCryptographicHash>

void SimulatedBody::answerBusy(int calls)
{
    std::lock_guard lock(m_mutex);
    m_busyCalls = calls;
}

void SimulatedBody::answerErrorFor(std::uint16_t opcode, std::uint32_t handle, std::uint16_t code)
{
    std::lock_guard lock(m_mutex);
    m_objectErrors[{opcode, handle}] = code;
}

void SimulatedBody::answerError(std::uint16_t opcode, std::uint16_t code, int times, int after)
{
    std::lock_guard lock(m_mutex);
    m_errors[opcode] = Fault{code, times, after};
}

void SimulatedBody::truncateDataIn(std::uint16_t opcode, qsizetype bytes)
{
    std::lock_guard lock(m_mutex);
    m_truncations[opcode] = bytes;
}

void SimulatedBody::setDataInBytesPerSecond(qint64 bytesPerSecond)
{
    std::lock_guard lock(m_mutex);
    m_dataInRate = bytesPerSecond;
    if (SimulatedBulkPipe* target = pipe())
        target->setBulkInBytesPerSecond(bytesPerSecond);
}

void SimulatedBody::vanishDuring(std::uint16_t opcode, qint64 bytes)
{
    std::lock_guard lock(m_mutex);
    m_vanishings[opcode] = bytes;
}

void SimulatedBody::answerDataFor(std::uint16_t opcode, QByteArray data)
{
    std::lock_guard lock(m_mutex);
    m_replacedData[opcode] = std::move(data);
}

std::vector<std::uint16_t> SimulatedBody::operations() const
{
    std::lock_guard lock(m_mutex);
    return m_operations;
}

std::vector<SimulatedBody::TakenObject> SimulatedBody::takenObjects() const
{
    std::lock_guard lock(m_mutex);
    return m_taken;
}

std::vector<SimulatedBody::TakenObject> SimulatedBody::handedOverObjects() const
{
    std::lock_guard lock(m_mutex);
    return m_handedOver;
}

void SimulatedBody::recordTaken(std::uint32_t handle, const QString& name, const QByteArray& bytes)
{
    m_taken.push_back({handle, name, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)});
}

void SimulatedBody::recordHandedOver(std::uint32_t handle, const QString& name, const QByteArray& bytes)
{
    m_handedOver.push_back({handle, name, QCryptographicHash::hash(bytes, QCryptographicHash::Sha1)});
}

std::optional<SimulatedPTPDevice::Answer> SimulatedBody::injectedFault(const Operation& operation)
{
    if (m_busyCalls > 0) {
        --m_busyCalls;
        return code(PTPResponse::deviceBusy);
    }
    // A fault asked for the next operations comes before a file's lasting one.
    if (auto it = m_errors.find(operation.opcode); it != m_errors.end()) {
        if (it->second.after > 0) {
            --it->second.after;
        } else {
            const std::uint16_t answer = it->second.code;
            if (it->second.times > 0 && --it->second.times == 0)
                m_errors.erase(it);
            return code(answer);
        }
    }
    if (!operation.parameters.empty()) {
        const auto it = m_objectErrors.find({operation.opcode, operation.parameters.front()});
        if (it != m_objectErrors.end())
            return code(it->second);
    }
    return std::nullopt;
}

SimulatedPTPDevice::Answer SimulatedBody::perform(const Operation& operation)
{
    std::lock_guard lock(m_mutex);
    m_operations.push_back(operation.opcode);
    if (!supports(operation.opcode))
        return code(PTPResponse::operationNotSupported);
    if (auto fault = injectedFault(operation))
        return *fault;
    Answer answer = dispatch(operation);
    if (auto it = m_replacedData.find(operation.opcode); it != m_replacedData.end() && answer.dataIn) {
        answer.dataIn = std::move(it->second);
        m_replacedData.erase(it);
    }
    if (auto it = m_truncations.find(operation.opcode); it != m_truncations.end() && answer.dataIn) {
        answer.truncateDataTo = it->second;
        m_truncations.erase(it);
    }
    if (auto it = m_vanishings.find(operation.opcode); it != m_vanishings.end()) {
        if (SimulatedBulkPipe* target = pipe()) {
            if (it->second <= 0)
                target->disconnect();
            else
                target->disconnectAfterBulkInBytes(it->second);
        }
        m_vanishings.erase(it);
    }
    if (m_dataInRate > 0) {
        if (SimulatedBulkPipe* target = pipe())
            target->setBulkInBytesPerSecond(m_dataInRate);
    }
    return answer;
}
