#pragma once

#include <QString>

#include <cstdint>

/// An error of the PTP session or the Canon command controller. Its
/// `message()` is the text the operator sees; `context()` adds the operation
/// and the response code with its name for the log.
class PTPError {
public:
    enum class Kind {
        /// The camera answered with a response code other than OK.
        cameraError,
        /// The link to the camera failed (timeout, USB error, malformed data).
        osError,
        /// No camera is behind the session.
        notConnected,
        /// The response container was too short to hold a response code.
        invalidResponse,
        /// A label setter was given a label its value table does not hold.
        unknownOptionLabel,
        /// The waiting task was cancelled.
        cancelled,
    };

    static PTPError cameraError(std::uint16_t responseCode, std::uint16_t opcode = 0);
    static PTPError osError(QString description, std::uint16_t opcode = 0);
    static PTPError notConnected(std::uint16_t opcode = 0);
    static PTPError invalidResponse(std::uint16_t opcode = 0);
    static PTPError unknownOptionLabel(QString label);
    static PTPError cancelled();

    Kind kind() const { return m_kind; }
    /// The camera's response code for `cameraError`, else 0.
    std::uint16_t responseCode() const { return m_responseCode; }
    /// The operation that failed, or 0 when none applies.
    std::uint16_t opcode() const { return m_opcode; }
    /// The label of `unknownOptionLabel`, the link's description of `osError`.
    const QString& text() const { return m_text; }

    /// "Device busy", "PTP error 0x2009", "No active PTP session",
    /// "Invalid PTP response packet", "Unknown option label: bogus", or the
    /// link's own description.
    QString message() const;

    /// The message with what it happened to, for log lines:
    /// "getObject (0x9104) answered 0x2009 invalidObjectHandle: PTP error 0x2009".
    QString context() const;

    friend bool operator==(const PTPError&, const PTPError&) = default;

private:
    PTPError(Kind kind, std::uint16_t responseCode, std::uint16_t opcode, QString text)
        : m_kind(kind)
        , m_responseCode(responseCode)
        , m_opcode(opcode)
        , m_text(std::move(text))
    {
    }

    Kind m_kind;
    std::uint16_t m_responseCode;
    std::uint16_t m_opcode;
    QString m_text;
};
