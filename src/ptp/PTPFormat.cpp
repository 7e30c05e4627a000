#include "ptp/PTPFormat.h"

QString ptpHex4(std::uint32_t value)
{
    return QString::number(value, 16).toUpper().rightJustified(4, QLatin1Char('0'));
}

QString ptpHex8(std::uint32_t value)
{
    return QString::number(value, 16).toUpper().rightJustified(8, QLatin1Char('0'));
}

QString ptpHandleText(std::uint32_t handle)
{
    return QStringLiteral("0x") + ptpHex8(handle);
}

QString ptpHexDump(QByteArrayView bytes, qsizetype limit)
{
    const QByteArrayView shown = bytes.first(std::min(limit, bytes.size()));
    return QString::fromLatin1(shown.toByteArray().toHex(' ').toUpper());
}
