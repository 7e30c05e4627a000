#pragma once

#include <QByteArray>
#include <QRandomGenerator>
#include <QString>

/// The bytes of a photo of `size`, its own (drawn from `name`), framed as a
/// whole JPEG is (its start and end markers): what a camera hands over.
inline QByteArray cameraPhotoBytes(const QString& name, qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator random(quint32(qHash(name)));
    random.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    bytes[0] = char(0xFF);
    bytes[1] = char(0xD8);
    bytes[size - 2] = char(0xFF);
    bytes[size - 1] = char(0xD9);
    return bytes;
}
