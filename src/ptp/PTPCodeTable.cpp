/*
 * Finds names for numeric protocol codes by scanning tables front to back, asking the PTP table
 * first, then Canon's, then Nikon's, so that a code held by several of them gets the name from the
 * earliest.
 */
#include "ptp/PTPCodeTable.h"

#include "ptp/CanonEOSOpcode.h"
#include "ptp/NikonPTP.h"
#include "ptp/PTPFormat.h"
#include "ptp/PTPOpcode.h"

const char* ptpCodeName(std::span<const PTPCodeEntry> table, std::uint32_t code)
{
    for (const auto& entry : table) {
        if (entry.code == code)
            return entry.name;
    }
    return nullptr;
}

QString ptpOperationText(std::uint16_t opcode)
{
    const char* name = ptpCodeName(PTPOpcode::table(), opcode);
    if (!name)
        name = ptpCodeName(CanonEOSOpcode::table(), opcode);
    if (!name)
        name = ptpCodeName(NikonPTP::operationTable(), opcode);
    const QString hex = QStringLiteral("0x") + ptpHex4(opcode);
    return name ? QString::fromLatin1(name) + QStringLiteral(" (") + hex + QLatin1Char(')') : hex;
}
