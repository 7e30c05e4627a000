#pragma once

#include <QString>

/// Why a transport could not complete a transaction.
struct PTPTransportError {
    enum class Kind {
        /// The device is closed or gone; nothing was sent.
        closed,
        /// A phase did not finish within its timeout.
        timeout,
        /// The link failed (USB error, stall, short write).
        io,
        /// The response container is too short to hold a response code.
        invalidResponse,
        /// A data or event container broke the format, or was larger than allowed.
        malformed,
    };

    Kind kind = Kind::io;
    /// What happened, for the operator and the log ("timed out after 5000 ms waiting for the response").
    QString message;
};
