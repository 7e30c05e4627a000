#pragma once

#include <QByteArray>
#include <QString>

#include <string>

namespace ptptest {

/// Bytes from hex pairs; blanks and line breaks are ignored ("0C 00 01 00").
inline QByteArray bytes(const char* hex)
{
    return QByteArray::fromHex(QByteArray(hex).simplified().replace(' ', ""));
}

/// "0C 00 01 00": how tests print bytes when they differ.
inline std::string hex(const QByteArray& data)
{
    return data.toHex(' ').toUpper().toStdString();
}

} // namespace ptptest
