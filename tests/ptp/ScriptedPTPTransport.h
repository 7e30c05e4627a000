#pragma once

#include "ptp/PTPContainer.h"
#include "ptp/PTPContainerTransport.h"

#include <QByteArray>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <queue>
#include <vector>

namespace ptptest {

/// A camera that answers from a script, at the container level: every
/// command and data-out container it receives is kept byte for byte, and its
/// answers pass through the same container checks a USB link applies.
/// Operations without a scripted answer get OK with no data.
class ScriptedPTPTransport final : public PTPContainerTransport {
public:
    /// One scripted answer.
    struct Answer {
        std::uint16_t code = 0x2001;
        std::vector<std::uint32_t> parameters;
        std::optional<QByteArray> data;
        /// Sent as they stand instead of the containers built from the fields above.
        std::optional<QByteArray> rawData;
        std::optional<QByteArray> rawResponse;
        std::optional<PTPTransportError> failure;

        static Answer ok(QByteArray data = {}, std::vector<std::uint32_t> parameters = {})
        {
            Answer a;
            a.parameters = std::move(parameters);
            if (!data.isEmpty())
                a.data = std::move(data);
            return a;
        }
        static Answer withCode(std::uint16_t code) { return Answer{code, {}, {}, {}, {}, {}}; }
        static Answer raw(QByteArray response, QByteArray dataContainer = {})
        {
            Answer a;
            a.rawResponse = std::move(response);
            if (!dataContainer.isEmpty())
                a.rawData = std::move(dataContainer);
            return a;
        }
        static Answer fail(PTPTransportError::Kind kind, QString message)
        {
            Answer a;
            a.failure = PTPTransportError{kind, std::move(message)};
            return a;
        }
    };

    /// One transaction as it went out.
    struct Sent {
        std::uint16_t opcode = 0;
        std::uint32_t transactionId = 0;
        std::vector<std::uint32_t> parameters;
        QByteArray command;
        QByteArray data;
    };

    /// Answers the next `opcode` transactions in order; after the queue runs
    /// dry, the `always` answer (or OK) is used.
    void queue(std::uint16_t opcode, Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_queued[opcode].push(std::move(answer));
    }
    void queue(std::uint16_t opcode, Answer answer, int times)
    {
        for (int i = 0; i < times; ++i)
            queue(opcode, answer);
    }
    void always(std::uint16_t opcode, Answer answer)
    {
        std::lock_guard lock(m_mutex);
        m_always[opcode] = std::move(answer);
    }

    /// Runs inside each exchange, before the answer is built (to hold a transaction open).
    void setDuringExchange(std::function<void(const Sent&)> hook)
    {
        std::lock_guard lock(m_mutex);
        m_during = std::move(hook);
    }

    std::vector<Sent> sent() const
    {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    std::vector<std::uint16_t> opcodes() const
    {
        std::vector<std::uint16_t> out;
        for (const auto& s : sent())
            out.push_back(s.opcode);
        return out;
    }
    /// (opcode, parameters) of each transaction, the form most tests compare.
    std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>> calls() const
    {
        std::vector<std::pair<std::uint16_t, std::vector<std::uint32_t>>> out;
        for (const auto& s : sent())
            out.emplace_back(s.opcode, s.parameters);
        return out;
    }
    void clearSent()
    {
        std::lock_guard lock(m_mutex);
        m_sent.clear();
    }

    /// Pushes an event container as the device's interrupt pipe would.
    void pushEvent(const QByteArray& container) { receiveEventContainer(container); }

protected:
    std::expected<Incoming, PTPTransportError> exchangeContainers(const Outgoing& out, const PTPTimeouts&) override
    {
        Sent sent{out.opcode, out.transactionId, parametersOf(out.command), out.command, out.data};
        std::function<void(const Sent&)> during;
        Answer answer;
        {
            std::lock_guard lock(m_mutex);
            m_sent.push_back(sent);
            during = m_during;
            auto& queued = m_queued[out.opcode];
            if (!queued.empty()) {
                answer = std::move(queued.front());
                queued.pop();
            } else if (auto it = m_always.find(out.opcode); it != m_always.end()) {
                answer = it->second;
            }
        }
        if (during)
            during(sent);
        if (answer.failure)
            return std::unexpected(*answer.failure);
        Incoming in;
        if (answer.rawData)
            in.data = *answer.rawData;
        else if (answer.data)
            in.data = PTPContainer::data(out.opcode, out.transactionId, *answer.data);
        in.response = answer.rawResponse ? *answer.rawResponse
                                         : PTPContainer::withParameters(PTPContainerType::response, answer.code,
                                             out.transactionId, answer.parameters);
        return in;
    }

private:
    static std::vector<std::uint32_t> parametersOf(const QByteArray& command)
    {
        return PTPContainer::readResponse(command).value_or(PTPContainerBody{}).parameters;
    }

    mutable std::mutex m_mutex;
    std::vector<Sent> m_sent;
    std::map<std::uint16_t, std::queue<Answer>> m_queued;
    std::map<std::uint16_t, Answer> m_always;
    std::function<void(const Sent&)> m_during;
};

} // namespace ptptest
