/*
 * Encodes the whole text separately first, so a failed encoding leaves `data` as it was.
 */
#include "foundation/Utf8.h"

#include <QStringEncoder>

void appendUtf8(QByteArray& data, QStringView text)
{
    QStringEncoder encoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QByteArray bytes = encoder.encode(text);
    if (!encoder.hasError())
        data.append(bytes);
}
