#pragma once

#include "platform/UsbError.h"

#include <QByteArray>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>

/// Shown the payload of the data container of one transaction as it arrives: the bytes
/// since the last call (valid only during the call) and the whole payload's length.
struct UsbDataProgress {
    using Shown = std::function<void(QByteArrayView bytes, qsizetype total)>;
    std::uint32_t transactionId = 0;
    Shown arrived = {};
};

/// Reassembles whole PTP containers from an IN endpoint (bulk or interrupt).
///
/// A container may arrive in many packets and transfers. It ends with a short
/// packet, or on a packet boundary followed by a zero-length packet; some
/// devices leave that packet out, so a transfer can carry the start of the
/// next container, which is kept for the next read. The length field is
/// checked against a limit before any memory is set aside, and large
/// containers are read straight into their final buffer in large transfers.
class UsbContainerReader {
public:
    /// One IN transfer: fills `buffer` or ends early at a short packet.
    using Transfer = std::function<std::expected<qsizetype, UsbError>(std::span<char>, std::chrono::milliseconds)>;
    /// The time the rest of a container of `length` bytes may take.
    using BodyTimeout = std::function<std::chrono::milliseconds(qint64 length)>;
    using DataProgress = UsbDataProgress;

    /// The longest container of any type but data accepted (responses and events are 32 bytes at most).
    static constexpr qsizetype kMaxSmallContainerBytes = 1024;
    static constexpr qsizetype kDefaultFirstReadBytes = 16 * 1024;
    static constexpr qsizetype kDefaultChunkBytes = 1024 * 1024;
    /// Zero-length packets skipped in a row before the device counts as broken.
    static constexpr int kMaxEmptyPackets = 4;
    /// Containers from this size on (a photo's) are read into a buffer kept from an earlier
    /// photo (see SpareBuffers), or a fresh one on huge pages: fresh memory of that size costs
    /// more in page faults than the copy into it. Whoever is done with the photo's bytes may
    /// give the buffer back.
    static constexpr qsizetype kHugePageBufferBytes = 4 * 1024 * 1024;

    UsbContainerReader(Transfer transfer, int packetSize, qsizetype firstReadBytes = kDefaultFirstReadBytes,
        qsizetype chunkBytes = kDefaultChunkBytes);

    /// The next whole container, header included. Data containers may hold up
    /// to `maxDataPayloadBytes` of payload. The header must arrive within
    /// `headerTimeout`; the rest within `bodyTimeout(length)`.
    std::expected<QByteArray, UsbError> read(qsizetype maxDataPayloadBytes, std::chrono::milliseconds headerTimeout,
        const BodyTimeout& bodyTimeout, const DataProgress& progress = {});

    /// Drops bytes kept from earlier transfers (after a cancelled transaction).
    void discardBuffered();
    qsizetype bufferedBytes() const { return m_buffered.size(); }

private:
    std::expected<qsizetype, UsbError> transferInto(
        QByteArray& buffer, qsizetype at, qsizetype bytes, std::chrono::milliseconds timeout);
    std::expected<QByteArray, UsbError> readBody(
        QByteArray container, qsizetype length, std::chrono::milliseconds timeout, const DataProgress::Shown& shown);

    Transfer m_transfer;
    qsizetype m_packetSize;
    qsizetype m_firstReadBytes;
    qsizetype m_chunkBytes;
    QByteArray m_buffered;
    /// The buffered bytes end where a transfer ended early (short or zero-length packet).
    bool m_endedShort = false;
};
