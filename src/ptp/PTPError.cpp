#include "ptp/PTPError.h"

#include "ptp/PTPCodeTable.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPResponse.h"

PTPError PTPError::cameraError(std::uint16_t responseCode, std::uint16_t opcode)
{
    return PTPError(Kind::cameraError, responseCode, opcode, {});
}

PTPError PTPError::osError(QString description, std::uint16_t opcode)
{
    return PTPError(Kind::osError, 0, opcode, std::move(description));
}

PTPError PTPError::notConnected(std::uint16_t opcode)
{
    return PTPError(Kind::notConnected, 0, opcode, {});
}

PTPError PTPError::invalidResponse(std::uint16_t opcode)
{
    return PTPError(Kind::invalidResponse, 0, opcode, {});
}

PTPError PTPError::unknownOptionLabel(QString label)
{
    return PTPError(Kind::unknownOptionLabel, 0, 0, std::move(label));
}

PTPError PTPError::cancelled()
{
    return PTPError(Kind::cancelled, 0, 0, {});
}

QString PTPError::message() const
{
    switch (m_kind) {
    case Kind::cameraError: return PTPResponse::description(m_responseCode);
    case Kind::osError: return m_text;
    case Kind::notConnected: return QStringLiteral("No active PTP session");
    case Kind::invalidResponse: return QStringLiteral("Invalid PTP response packet");
    case Kind::unknownOptionLabel: return QStringLiteral("Unknown option label: ") + m_text;
    case Kind::cancelled: return QStringLiteral("Cancelled");
    }
    return {};
}

QString PTPError::context() const
{
    QString text = m_opcode ? ptpOperationText(m_opcode) : QString();
    if (m_kind == Kind::cameraError) {
        text += (text.isEmpty() ? QStringLiteral("answered 0x") : QStringLiteral(" answered 0x"))
            + ptpHex4(m_responseCode);
        if (const char* name = ptpCodeName(PTPResponse::table(), m_responseCode))
            text += QLatin1Char(' ') + QString::fromLatin1(name);
    }
    return text.isEmpty() ? message() : text + QStringLiteral(": ") + message();
}
