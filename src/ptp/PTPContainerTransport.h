#pragma once

#include "ptp/PTPTransport.h"

#include <QByteArray>

/// A transport whose backend moves whole containers: a simulated device or a
/// recorded trace. It builds the command and data-out containers and checks
/// and decodes what comes back exactly as a USB link must: a data container
/// with a wrong type or length, or beyond the size limit, and a response too
/// short for its code are errors, never over-reads.
class PTPContainerTransport : public PTPTransport {
protected:
    /// The containers one transaction sends.
    struct Outgoing {
        std::uint16_t opcode = 0;
        std::uint32_t transactionId = 0;
        QByteArray command;
        /// The whole data-out container, or empty when the operation has no data-out phase.
        QByteArray data;
        /// The largest data-in payload to accept; a larger one is refused from its header.
        qsizetype maxDataInBytes = kMaxDataInBytes;
        /// The data-in phase as it arrives, for the backends that can tell.
        DataInProgress onDataIn = {};
    };

    /// The containers the device answered with.
    struct Incoming {
        /// The whole data-in container (header included), or empty when there was none.
        QByteArray data;
        QByteArray response;
    };

    virtual std::expected<Incoming, PTPTransportError> exchangeContainers(
        const Outgoing& outgoing, const PTPTimeouts& timeouts)
        = 0;

    /// Hands a pushed event container to the event handler; a malformed one is logged and dropped.
    void receiveEventContainer(const QByteArray& container);

private:
    Result exchange(std::uint32_t transactionId, const Request& request, const PTPTimeouts& timeouts) final;
};
