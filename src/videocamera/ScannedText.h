#pragma once

#include <QString>

/// A code's text as read from a camera: outside input. Control and format
/// characters (line breaks, escapes, bidi marks) are removed and the text is
/// cut at `maximumLength` characters before anything uses it.
namespace ScannedText {

inline constexpr qsizetype maximumLength = 2048;

QString clean(const QString& raw);

} // namespace ScannedText
