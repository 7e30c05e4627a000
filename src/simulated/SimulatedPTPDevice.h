#pragma once

#include "simulated/SimulatedPipeDevice.h"

#include <QByteArray>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

/// A PTP device simulated at the container level. It runs each transaction
/// the way a USB still-image device does (command, data-out when the
/// operation has one, data-in, response, all with the transaction's ID) and
/// leaves the meaning of the operations to a subclass.
class SimulatedPTPDevice : public SimulatedPipeDevice {
public:
    struct Operation {
        std::uint16_t opcode = 0;
        std::uint32_t transactionId = 0;
        std::vector<std::uint32_t> parameters;
        /// The data-out payload, for operations that have that phase.
        std::optional<QByteArray> dataOut;
    };

    struct Answer {
        std::uint16_t code = 0x2001;
        std::vector<std::uint32_t> parameters;
        std::optional<QByteArray> dataIn;

        // Misbehaviour, for tests of the host side.

        /// Send only this many payload bytes of the data-in phase (its header still
        /// announces them all), then nothing more.
        std::optional<qsizetype> truncateDataTo;
        /// Halt bulk-in in place of the data-in phase.
        bool haltDataIn = false;
        /// Never answer.
        bool silent = false;
    };

    static Answer ok(std::vector<std::uint32_t> parameters = {});
    static Answer withData(QByteArray data);
    static Answer code(std::uint16_t code);

    /// Pushes an event container on the interrupt endpoint (when plugged in).
    void pushEvent(std::uint16_t code, std::vector<std::uint32_t> parameters = {}, std::uint32_t transactionId = 0);

    /// Containers the device could not make sense of, in words.
    QStringList protocolErrors() const;

    // SimulatedPipeDevice
    void attach(SimulatedBulkPipe* pipe) override;
    void containerFromHost(QByteArray container) override;
    void cancelTransaction(std::uint32_t transactionId) override;
    void reset() override;
    std::uint16_t status() override;

protected:
    /// Whether the operation has a data-out phase (the host sends data after the command).
    virtual bool hasDataOut(std::uint16_t opcode) const = 0;
    /// Carries out one operation. Called on the host's thread, one at a time.
    virtual Answer perform(const Operation& operation) = 0;
    /// The device was reset or its transaction cancelled.
    virtual void aborted() { }

    /// The pipe the device is plugged into, or none; for subclasses that misbehave on their own
    /// (vanish, halt). Only valid while the device is attached.
    SimulatedBulkPipe* pipe() const;

private:
    void answer(const Operation& operation, const Answer& answer);

    mutable std::mutex m_mutex;
    SimulatedBulkPipe* m_pipe = nullptr;
    std::optional<Operation> m_awaitingData;
    QStringList m_protocolErrors;
};
