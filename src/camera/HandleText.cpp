/*
 * Formats each handle with ptpHandleText and joins the pieces with a comma and a blank, so an
 * empty list gives "[]" from quotedList but an empty string from plainList.
 */
#include "camera/HandleText.h"

#include "ptp/PTPFormat.h"

#include <QStringList>

namespace HandleText {

QString quotedList(const QList<std::uint32_t>& handles)
{
    QStringList parts;
    for (const std::uint32_t handle : handles)
        parts.append(QLatin1Char('"') + ptpHandleText(handle) + QLatin1Char('"'));
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString plainList(const QList<std::uint32_t>& handles)
{
    QStringList parts;
    for (const std::uint32_t handle : handles)
        parts.append(ptpHandleText(handle));
    return parts.join(QStringLiteral(", "));
}

} // namespace HandleText
