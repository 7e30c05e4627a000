#pragma once

#include <QString>

#include <cstdint>
#include <span>

/// One named code of a protocol table: the constant's name as the code uses it.
struct PTPCodeEntry {
    std::uint32_t code;
    const char* name;
};

/// The name of `code` in `table`, or null when the table does not hold it.
const char* ptpCodeName(std::span<const PTPCodeEntry> table, std::uint32_t code);

/// "name (0x%04X)" when an operation table names the code, else "0x%04X".
QString ptpOperationText(std::uint16_t opcode);
