#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

#include <expected>

/// Property lists, XML and binary, as QVariant trees. Sidecars, saved jobs and
/// the image cache's info.plist all go through here, so files stay readable by
/// every other property-list reader (Python's plistlib among them).
///
/// Value mapping, both ways:
///   dict    <-> QVariantMap (QVariantHash is accepted when writing)
///   array   <-> QVariantList (QStringList is accepted when writing)
///   string  <-> QString
///   integer <-> qint64 (any signed or unsigned C++ integer when writing)
///   real    <-> double (float when writing)
///   boolean <-> bool
///   date    <-> QDateTime, in UTC when read
///   data    <-> QByteArray
/// Integers and reals stay apart: 3 reads back as qint64, 3.0 as double.
class PropertyList {
public:
    enum class Format { xml, binary };

    /// Encodes `root` (usually a QVariantMap). Fails on a type outside the
    /// mapping, an integer above the signed 64-bit range, a date outside what
    /// the format holds, or a text with a NUL character.
    static std::expected<QByteArray, QString> encode(const QVariant& root, Format format);

    /// Decodes either format; which one is told by the bytes. A text with a
    /// NUL character is refused, as `encode` refuses it.
    static std::expected<QVariant, QString> decode(const QByteArray& bytes);

    /// Reads and decodes a whole file.
    static std::expected<QVariant, QString> readFile(const QString& path);

    /// Encodes and replaces `path` atomically: a failure leaves the old file as it was.
    static std::expected<void, QString> writeFile(const QString& path, const QVariant& root, Format format);
};
