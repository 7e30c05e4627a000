#pragma once

#include <QByteArray>
#include <QRandomGenerator>

namespace testsupport {

/// `size` bytes that pass for a camera's JPEG where only its first and last
/// markers are looked at, random in between (no side gets to compress them),
/// each `seed` its own.
inline QByteArray photoBytes(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator(seed).fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[bytes.size() - 2] = char(0xFF);
    bytes[bytes.size() - 1] = char(0xD9);
    return bytes;
}

} // namespace testsupport
