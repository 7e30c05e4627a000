/*
 * Splits a container into bulk-out transfers that share one deadline, using a transfer size the
 * constructor has fitted to the pipe's packets.
 */
#include "platform/UsbContainerWriter.h"

#include "platform/UsbDeadline.h"

#include <algorithm>

UsbContainerWriter::UsbContainerWriter(BulkPipe& pipe, qsizetype chunkBytes)
    : m_pipe(pipe)
{
    // Every transfer but the last must be whole packets, or the device would
    // take a short one for the container's end.
    const qsizetype packet = std::max(1, pipe.packetSize());
    // With packets of 512, a chunk of 1000 becomes 512; one of 100 would round down to 0 and stall
    // the loop in `write`, so it is raised to 512.
    m_chunkBytes = std::max(packet, chunkBytes / packet * packet);
}

std::expected<void, UsbError> UsbContainerWriter::write(QByteArrayView container, std::chrono::milliseconds timeout)
{
    const UsbDeadline deadline(timeout);
    qsizetype sent = 0;
    while (sent < container.size()) {
        if (deadline.expired())
            return std::unexpected(UsbError::timeout(
                QStringLiteral("sending stopped after %1 of %2 bytes").arg(sent).arg(container.size())));
        const qsizetype chunk = std::min(m_chunkBytes, container.size() - sent);
        if (auto written = m_pipe.write(container.sliced(sent, chunk), deadline.remaining()); !written)
            return std::unexpected(written.error());
        sent += chunk;
    }
    // A container of 1024 bytes in packets of 512 ends on a full packet, so the empty write marks
    // its end; one of 1000 ends with a short packet already.
    if (container.size() % m_pipe.packetSize() == 0)
        return m_pipe.write({}, deadline.remaining());
    return {};
}
