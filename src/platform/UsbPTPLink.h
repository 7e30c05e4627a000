#pragma once

#include "platform/BulkPipe.h"
#include "platform/UsbContainerReader.h"
#include "platform/UsbContainerWriter.h"
#include "ptp/PTPTimeouts.h"
#include "ptp/PTPTransport.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>

/// Runs whole PTP transactions over the bulk endpoints of a still-image
/// interface: the command container, the data-out container when there is
/// one, then the data-in and response containers of the same transaction.
/// After a failure it brings the interface back (cancel request, device
/// status, clearing halted endpoints, dropping stale bytes) so that the next
/// transaction starts clean. Once the device is gone every call fails at once.
///
/// Data-in phases larger than the transaction's bound (by default
/// `PTPTransport::kMaxDataInBytes`) are refused from their header, before
/// memory is set aside for them.
///
/// One transaction at a time: the transport above serialises the callers.
class UsbPTPLink {
public:
    /// What the device answered: the whole data-in container (empty when the
    /// operation had none) and the whole response container.
    struct Incoming {
        QByteArray data;
        QByteArray response;
    };

    /// Containers of earlier transactions skipped before the answer counts as broken.
    static constexpr int kMaxStaleContainers = 8;

    explicit UsbPTPLink(std::shared_ptr<BulkPipe> pipe);

    /// One transaction. `command` and `dataOut` are whole containers; `dataOut` is empty when the
    /// operation has no data-out phase. `onDataIn` is shown the data-in phase as it arrives.
    std::expected<Incoming, UsbError> exchange(std::uint32_t transactionId, QByteArrayView command,
        QByteArrayView dataOut, const PTPTimeouts& timeouts, qsizetype maxDataInBytes = PTPTransport::kMaxDataInBytes,
        const PTPTransport::DataInProgress& onDataIn = {});

    /// True once the device has gone away.
    bool isGone() const { return m_gone; }

    BulkPipe& pipe() { return *m_pipe; }

private:
    std::expected<Incoming, UsbError> receive(std::uint32_t transactionId, const PTPTimeouts& timeouts,
        qsizetype maxDataInBytes, const PTPTransport::DataInProgress& onDataIn);
    UsbError failed(UsbError error, std::uint32_t transactionId, std::optional<UsbEndpoint> stalled);
    void recover(std::uint32_t transactionId, std::optional<UsbEndpoint> stalled);

    std::shared_ptr<BulkPipe> m_pipe;
    UsbContainerWriter m_writer;
    UsbContainerReader m_reader;
    bool m_gone = false;
};
