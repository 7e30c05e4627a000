#pragma once

#include <QtGlobal>

#include <chrono>

/// How long each phase of a transaction may take before the transport gives
/// up with a timeout error. Data phases get more time the larger they are.
struct PTPTimeouts {
    /// Sending a command, and waiting for a response container.
    std::chrono::milliseconds commandTimeoutMs{5000};
    /// The slowest transfer rate still counted as progress.
    qint64 minimumBytesPerSecond = 2'000'000;

    /// The time allowed for a data phase of `bytes` bytes.
    std::chrono::milliseconds dataTimeoutMs(qint64 bytes) const
    {
        return commandTimeoutMs + std::chrono::milliseconds(bytes * 1000 / minimumBytesPerSecond);
    }
};
