#pragma once

#include "platform/BulkPipe.h"

#include <QByteArrayView>

#include <chrono>
#include <expected>

/// Sends whole PTP containers to bulk-out. Large containers go out in large
/// transfers; a container that ends on a packet boundary is closed with a
/// zero-length packet, as the still-image class requires.
class UsbContainerWriter {
public:
    static constexpr qsizetype kDefaultChunkBytes = 1024 * 1024;

    explicit UsbContainerWriter(BulkPipe& pipe, qsizetype chunkBytes = kDefaultChunkBytes);

    /// Sends `container` (header included) within `timeout`.
    std::expected<void, UsbError> write(QByteArrayView container, std::chrono::milliseconds timeout);

private:
    BulkPipe& m_pipe;
    qsizetype m_chunkBytes;
};
