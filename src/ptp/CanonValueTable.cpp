/*
 * Translates between raw values and labels by scanning a table's rows. Only label has a fallback;
 * raw compares with the row labels alone and does not parse fallback text back into a number.
 */
#include "ptp/CanonValueTable.h"

#include "ptp/PTPFormat.h"

QString CanonValueTable::label(std::uint16_t raw) const
{
    for (const auto& row : m_rows) {
        if (row.raw == raw)
            return QString::fromUtf8(row.label);
    }
    return QString::fromUtf8(m_fallbackPrefix) + ptpHex4(raw) + QString::fromUtf8(m_fallbackSuffix);
}

std::optional<std::uint16_t> CanonValueTable::raw(QStringView label) const
{
    for (const auto& row : m_rows) {
        if (label == QString::fromUtf8(row.label))
            return row.raw;
    }
    return std::nullopt;
}
