/*
 * Cuts the byte stream of an IN endpoint into PTP containers. `read` gathers at least a header in
 * `m_buffered`, checks the announced length, and either cuts the container from the buffer or
 * hands the bytes to `readBody` for the rest. Bytes past a container's end return to `m_buffered`
 * and are used first by the next `read`. `m_endedShort` goes with those bytes and tells whether
 * more can still belong to them, so the two are reset together.
 */
#include "platform/UsbContainerReader.h"

#include "foundation/SpareBuffers.h"
#include "platform/UsbDeadline.h"
#include "ptp/PTPContainer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

// With packets of 512, 1000 becomes 1024 and 1024 stays. `packet` must not be 0, which the
// constructor sees to.
qsizetype roundUp(qsizetype bytes, qsizetype packet)
{
    return (bytes + packet - 1) / packet * packet;
}

} // namespace

UsbContainerReader::UsbContainerReader(
    Transfer transfer, int packetSize, qsizetype firstReadBytes, qsizetype chunkBytes)
    : m_transfer(std::move(transfer))
    , m_packetSize(std::max(1, packetSize))
{
    // Whole packets only: asking for less than a packet the device sends is an overflow.
    m_firstReadBytes = roundUp(std::max<qsizetype>(firstReadBytes, 1), m_packetSize);
    m_chunkBytes = roundUp(std::max<qsizetype>(chunkBytes, 1), m_packetSize);
}

void UsbContainerReader::discardBuffered()
{
    m_buffered.clear();
    m_endedShort = false;
}

std::expected<qsizetype, UsbError> UsbContainerReader::transferInto(
    QByteArray& buffer, qsizetype at, qsizetype bytes, std::chrono::milliseconds timeout)
{
    auto got = m_transfer(std::span<char>(buffer.data() + at, static_cast<std::size_t>(bytes)), timeout);
    // Asking for 16384 and getting 32 marks an end; getting all 16384 leaves open whether more
    // follows. A failed transfer leaves the flag as it was.
    if (got)
        m_endedShort = *got < bytes;
    return got;
}

std::expected<QByteArray, UsbError> UsbContainerReader::read(qsizetype maxDataPayloadBytes,
    std::chrono::milliseconds headerTimeout, const BodyTimeout& bodyTimeout, const DataProgress& progress)
{
    constexpr qsizetype kHeaderSize = PTPContainerHeader::kSize;
    const UsbDeadline headerDeadline(headerTimeout);
    // Four empty packets in a row are skipped and the fifth fails the read, so a device sending
    // nothing else cannot hold the loop until the deadline.
    int emptyPackets = 0;
    // Skipped entirely when an earlier transfer already brought the next header.
    while (m_buffered.size() < kHeaderSize) {
        // An early end with an empty buffer is just a zero-length packet, so only a partial header
        // counts as an error.
        if (m_endedShort && !m_buffered.isEmpty()) {
            const qsizetype got = m_buffered.size();
            discardBuffered();
            return std::unexpected(UsbError::protocol(
                QStringLiteral("a container ended after %1 bytes, inside its 12-byte header").arg(got)));
        }
        if (headerDeadline.expired())
            return std::unexpected(
                UsbError::timeout(QStringLiteral("no container arrived within %1 ms").arg(headerTimeout.count())));
        const qsizetype have = m_buffered.size();
        m_buffered.resize(have + m_firstReadBytes);
        auto got = transferInto(m_buffered, have, m_firstReadBytes, headerDeadline.remaining());
        // Cuts the buffer back to what arrived. After a failed transfer it holds just the earlier
        // bytes, which stay for the next call.
        m_buffered.resize(have + (got ? *got : 0));
        if (!got)
            return std::unexpected(got.error());
        // A zero-length packet with nothing pending closes the previous container.
        if (*got == 0 && have == 0 && ++emptyPackets > kMaxEmptyPackets)
            return std::unexpected(UsbError::protocol(QStringLiteral("the device sent only zero-length packets")));
    }

    const PTPContainerHeader head = *PTPContainer::readHeader(m_buffered);
    // The announced length includes the header, so the payload limit grows by 12 before the
    // comparison.
    const qsizetype limit = head.type == static_cast<std::uint16_t>(PTPContainerType::data)
        ? maxDataPayloadBytes + kHeaderSize
        : kMaxSmallContainerBytes;
    if (head.length < kHeaderSize || head.length > limit) {
        // Without a believable length the start of the next container cannot be found, so
        // everything buffered goes.
        discardBuffered();
        return std::unexpected(UsbError::protocol(
            QStringLiteral("a container of type %1 announced %2 bytes, outside the accepted 12 to %3")
                .arg(head.type)
                .arg(head.length)
                .arg(limit)));
    }
    const qsizetype length = head.length;
    // Only the transaction's own data phase is shown: a stale one is dropped above this reader.
    const bool shown = progress.arrived && head.type == static_cast<std::uint16_t>(PTPContainerType::data)
        && head.transactionId == progress.transactionId;
    const DataProgress::Shown none;
    if (m_buffered.size() >= length) {
        QByteArray container = m_buffered.first(length);
        // With 44 bytes buffered and a container of 32, the last 12 stay as the start of the next
        // one, and `m_endedShort` still describes their end.
        m_buffered.remove(0, length);
        if (shown && length > kHeaderSize)
            progress.arrived(QByteArrayView(container).sliced(kHeaderSize), length - kHeaderSize);
        return container;
    }
    if (m_endedShort) {
        const qsizetype got = m_buffered.size();
        discardBuffered();
        return std::unexpected(UsbError::protocol(
            QStringLiteral("the container ended after %1 of the %2 bytes its header announced").arg(got).arg(length)));
    }
    // Emptying `m_buffered` gives `readBody` the bytes to own. The body's time starts only now,
    // whatever the header took.
    return readBody(std::exchange(m_buffered, {}), length, bodyTimeout(length), shown ? progress.arrived : none);
}

std::expected<QByteArray, UsbError> UsbContainerReader::readBody(
    QByteArray container, qsizetype length, std::chrono::milliseconds timeout, const DataProgress::Shown& shown)
{
    constexpr qsizetype kHeaderSize = PTPContainerHeader::kSize;
    const UsbDeadline deadline(timeout);
    qsizetype have = container.size();
    // The rest arrives straight in the container's own buffer; the slack lets
    // every transfer ask for whole packets.
    const qsizetype capacity = roundUp(length, m_packetSize);
    // A length of 5,000,000 with packets of 512 gives a capacity of 5,000,192, which is over the 4
    // MiB threshold.
    if (capacity >= kHugePageBufferBytes) {
        // A photo's container: in a buffer kept from an earlier photo where there is one.
        QByteArray large = SpareBuffers::take(capacity);
        std::memcpy(large.data(), container.constData(), std::size_t(have));
        container = std::move(large);
    } else {
        container.resize(capacity);
    }
    // Starts past the header, so only payload is shown and the total passed along leaves the
    // header out too.
    qsizetype told = kHeaderSize;
    const auto tell = [&] {
        // The last transfer may run into the next container, whose bytes must not be shown as part
        // of this one.
        const qsizetype upTo = std::min(have, length);
        if (shown && upTo > told) {
            shown(QByteArrayView(container.constData() + told, upTo - told), length - kHeaderSize);
            told = upTo;
        }
    };
    // Shows the payload that came along with the header before waiting for more.
    tell();
    while (have < length) {
        // A failure from here on loses the part received: `m_buffered` is already empty, so the
        // container cannot be resumed.
        if (deadline.expired())
            return std::unexpected(
                UsbError::timeout(QStringLiteral("the transfer stopped after %1 of %2 bytes").arg(have).arg(length)));
        const qsizetype want = std::min(m_chunkBytes, capacity - have);
        auto got = transferInto(container, have, want, deadline.remaining());
        if (!got)
            return std::unexpected(got.error().prefixed(QStringLiteral("after %1 of %2 bytes").arg(have).arg(length)));
        have += *got;
        tell();
        // A short end is normal for the last transfer; it is an error only while announced bytes
        // are missing.
        if (m_endedShort && have < length)
            return std::unexpected(
                UsbError::protocol(QStringLiteral("the container ended after %1 of the %2 bytes its header announced")
                                       .arg(have)
                                       .arg(length)));
    }
    // The surplus is less than one packet, since the capacity is the length rounded up. It has to
    // be saved before the resize below cuts it off.
    if (have > length)
        m_buffered = container.sliced(length, have - length);
    container.resize(length);
    return container;
}
