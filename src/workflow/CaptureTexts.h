#pragma once

#include <QString>

/// Counted words of the capture screens' texts and log lines.
namespace CaptureTexts {

/// "1 photo", "2 photos".
QString countedPhotos(qsizetype count);
/// `count` and `word`, with an "s" unless the count is one.
QString plural(qsizetype count, const QString& word);

} // namespace CaptureTexts
