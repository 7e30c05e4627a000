#pragma once

#include <QByteArray>

#include <cstdint>

class SimulatedBulkPipe;

/// The device at the far end of a simulated pipe. It sees whole containers
/// the host sent and answers through the pipe, as a USB still-image device
/// answers on its endpoints. The pipe never holds its own lock while it
/// calls these.
class SimulatedPipeDevice {
public:
    virtual ~SimulatedPipeDevice() = default;

    /// The pipe the device is plugged into, or none once the pipe is gone.
    virtual void attach(SimulatedBulkPipe* pipe) = 0;

    /// One whole container from bulk-out.
    virtual void containerFromHost(QByteArray container) = 0;

    /// The host's cancel request for a transaction.
    virtual void cancelTransaction(std::uint32_t transactionId) = 0;

    /// The host's device reset request.
    virtual void reset() = 0;

    /// The code Get Device Status reports: OK (0x2001) or busy (0x2019).
    virtual std::uint16_t status() = 0;
};
