#include "ptp/PTPTransport.h"

#include "ptp/PTPOpcode.h"

#include <sys/mman.h>

PTPTransport::Result PTPTransport::transact(Request request)
{
    if (request.parameters.size() > kMaxParameters)
        request.parameters.resize(kMaxParameters);

    std::unique_lock lock(m_mutex);
    const std::uint64_t ticket = m_nextTicket++;
    m_queue.push_back(ticket);
    // Every transaction ahead ends within its own timeouts, so this wait ends too.
    m_turn.wait(lock, [&] { return m_queue.front() == ticket; });
    const std::uint32_t transactionId = takeTransactionId(request.opcode);
    const PTPTimeouts timeouts = m_timeouts;
    lock.unlock();

    // Hand the turn on however the exchange ends.
    struct TurnRelease {
        PTPTransport* transport;
        ~TurnRelease()
        {
            {
                std::lock_guard lock(transport->m_mutex);
                transport->m_queue.pop_front();
            }
            transport->m_turn.notify_all();
        }
    } release{this};
    return exchange(transactionId, request, timeouts);
}

std::uint32_t PTPTransport::takeTransactionId(std::uint16_t opcode)
{
    // OpenSession carries ID 0 and restarts the count; 0 and 0xFFFFFFFF are never used otherwise.
    if (opcode == PTPOpcode::openSession) {
        m_nextTransactionId = 1;
        return 0;
    }
    const std::uint32_t id = m_nextTransactionId;
    m_nextTransactionId = (id >= 0xFFFFFFFE) ? 1 : id + 1;
    return id;
}

void PTPTransport::setEventHandler(EventHandler handler)
{
    std::lock_guard lock(m_eventMutex);
    m_eventHandler = std::move(handler);
}

void PTPTransport::deliverEvent(const PTPEvent& event)
{
    std::lock_guard lock(m_eventMutex);
    if (m_eventHandler)
        m_eventHandler(event);
}

PTPTimeouts PTPTransport::timeouts() const
{
    std::lock_guard lock(m_mutex);
    return m_timeouts;
}

void PTPTransport::setTimeouts(PTPTimeouts timeouts)
{
    std::lock_guard lock(m_mutex);
    m_timeouts = timeouts;
}

int PTPTransport::waitingTransactions() const
{
    std::lock_guard lock(m_mutex);
    return std::max<int>(0, static_cast<int>(m_queue.size()) - 1);
}

std::uint32_t PTPTransport::nextTransactionId() const
{
    std::lock_guard lock(m_mutex);
    return m_nextTransactionId;
}

QByteArray PTPTransport::makeDataInBuffer(qsizetype bytes)
{
    QByteArray buffer(std::max<qsizetype>(0, bytes), Qt::Uninitialized);
    constexpr std::uintptr_t kHugePage = 2 * 1024 * 1024;
    if (buffer.size() >= qsizetype(4 * kHugePage)) {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (start + buffer.size()) & ~(kHugePage - 1);
        if (last > first)
            ::madvise(
                reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // advice only: failure changes nothing
    }
    return buffer;
}
