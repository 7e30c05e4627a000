#pragma once

#include "ptp/PTPEvent.h"
#include "ptp/PTPTimeouts.h"
#include "ptp/PTPTransportError.h"

#include <QByteArray>
#include <QByteArrayView>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

/// The link to one PTP device with an open session: USB, a simulated body or
/// a recorded trace. It runs one transaction at a time: `transact` may be
/// called from any thread, and callers take their turn in the order they
/// arrived. Each transaction gets the next transaction ID and ends within the
/// timeouts, with an error instead of waiting for ever.
///
/// A backend implements `exchange` (one whole transaction, never called
/// concurrently) and feeds pushed events to `deliverEvent`.
class PTPTransport {
public:
    /// One operation: code, parameters (only the first five are sent), and
    /// the data-out phase when there is one.
    /// Called on the transport's thread while a data-in phase arrives, with the payload bytes
    /// that came since the last call (valid only during the call) and the whole payload's
    /// length; a reader can work on an object as it comes. Not every backend calls it.
    using DataInProgress = std::function<void(QByteArrayView bytes, qsizetype total)>;

    struct Request {
        std::uint16_t opcode = 0;
        std::vector<std::uint32_t> parameters;
        std::optional<QByteArray> dataOut;
        DataInProgress onDataIn = {};
    };

    /// The device's answer: response code and parameters, and the data-in
    /// phase (empty when there was none).
    struct Reply {
        std::uint16_t code = 0;
        std::vector<std::uint32_t> parameters;
        QByteArray dataIn;
    };

    using Result = std::expected<Reply, PTPTransportError>;
    /// Runs on the transport's own thread; it must return quickly and must not
    /// call `setEventHandler`.
    using EventHandler = std::function<void(const PTPEvent&)>;

    static constexpr qsizetype kMaxParameters = 5;
    /// The largest data-in phase accepted by default (a still image is far
    /// smaller); larger ones fail with a `malformed` error that says so.
    static constexpr qsizetype kMaxDataInBytes = 256 * 1024 * 1024;

    PTPTransport() = default;
    virtual ~PTPTransport() = default;
    PTPTransport(const PTPTransport&) = delete;
    PTPTransport& operator=(const PTPTransport&) = delete;

    /// Waits for its turn, then runs one transaction.
    Result transact(Request request);

    /// Who receives pushed events; an empty handler drops them. Returns only
    /// when no call of the previous handler is running.
    void setEventHandler(EventHandler handler);

    PTPTimeouts timeouts() const;
    void setTimeouts(PTPTimeouts timeouts);

    /// The largest data-in phase this transport accepts; `kMaxDataInBytes` unless set.
    /// Larger objects have to come in pieces.
    qsizetype maxDataInBytes() const { return m_maxDataInBytes.load(); }
    void setMaxDataInBytes(qsizetype bytes) { m_maxDataInBytes.store(bytes); }

    /// Transactions waiting for their turn (the one running not counted).
    int waitingTransactions() const;

    /// The ID the next transaction will carry.
    std::uint32_t nextTransactionId() const;

    /// An uninitialised buffer for a data-in phase of `bytes` bytes, for
    /// backends to read into and hand over as it is. Large buffers ask the
    /// kernel for huge pages, which halves the cost of touching fresh memory.
    static QByteArray makeDataInBuffer(qsizetype bytes);

protected:
    /// Runs one whole transaction with `transactionId`; never called while
    /// another call is running. `request.parameters` holds at most five.
    virtual Result exchange(std::uint32_t transactionId, const Request& request, const PTPTimeouts& timeouts) = 0;

    /// Hands a pushed event to the handler, on the caller's thread.
    void deliverEvent(const PTPEvent& event);

private:
    std::uint32_t takeTransactionId(std::uint16_t opcode);

    mutable std::mutex m_mutex;
    std::condition_variable m_turn;
    std::deque<std::uint64_t> m_queue;
    std::uint64_t m_nextTicket = 0;
    std::uint32_t m_nextTransactionId = 1;
    PTPTimeouts m_timeouts;
    std::atomic<qsizetype> m_maxDataInBytes{kMaxDataInBytes};

    std::mutex m_eventMutex;
    EventHandler m_eventHandler;
};
