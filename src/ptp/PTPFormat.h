#pragma once

#include <QByteArrayView>
#include <QString>

#include <cstdint>

// Number texts of the log lines, independent of the locale.

/// At least four upper-case hexadecimal digits ("%04X").
QString ptpHex4(std::uint32_t value);

/// Eight upper-case hexadecimal digits ("%08X").
QString ptpHex8(std::uint32_t value);

/// "0x" and eight upper-case digits: how object handles appear in every text.
QString ptpHandleText(std::uint32_t handle);

/// The first `limit` bytes as "%02X" pairs joined by single blanks.
QString ptpHexDump(QByteArrayView bytes, qsizetype limit);
