/*
 * Builds counted nouns by adding an "s" for every count but one, so zero gives "0 photos".
 */
#include "workflow/CaptureTexts.h"

namespace CaptureTexts {

QString countedPhotos(qsizetype count)
{
    return plural(count, QStringLiteral("photo"));
}

QString plural(qsizetype count, const QString& word)
{
    return QString::number(count) + QLatin1Char(' ') + word + (count == 1 ? QString() : QStringLiteral("s"));
}

} // namespace CaptureTexts
