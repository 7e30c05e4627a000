#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

/// The text the documents detail sheet shows for a file that is no picture.
namespace DocumentsText {

inline constexpr const char* kUnreadable = "(Unable to read file)";
inline constexpr const char* kBinary = "(Binary file — cannot display)";
/// More than this is not read: a film in the documents folder must not fill the memory.
inline constexpr qint64 kMaxBytes = 16 * 1024 * 1024;

/// Reads the file (blocking): a property list as its description, else UTF-8
/// text, else the binary message; the unreadable message when it cannot be read.
QString loadTextContent(const QString& path);

/// The same for bytes already read.
QString textFor(const QByteArray& bytes);

/// False for XML that declares entities or an internal DTD subset, or that
/// is not well-formed: such a file is not decoded as a property list, so no
/// entity is ever expanded. Binary and non-XML bytes pass.
bool isSafeToDecode(const QByteArray& bytes);

/// A decoded property list written out as nested text: dictionaries in
/// braces with "key = value;", arrays in parentheses.
QString describe(const QVariant& value, int indent = 0);

} // namespace DocumentsText
