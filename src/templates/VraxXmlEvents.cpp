/*
 * Turns the reader's current error into one message with its line and column.
 */
#include "templates/VraxXmlEvents.h"

namespace VraxXmlEvents {

QString describeError(const QXmlStreamReader& reader)
{
    return QStringLiteral("%1 (line %2, column %3)")
        .arg(reader.errorString())
        .arg(reader.lineNumber())
        .arg(reader.columnNumber());
}

} // namespace VraxXmlEvents
