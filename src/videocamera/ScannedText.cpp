/*
 * Walks the raw text one code point at a time, skips those of the unwanted categories and stops
 * once the limit is reached.
 */
#include "videocamera/ScannedText.h"

#include <QList>

#include <algorithm>

namespace ScannedText {

QString clean(const QString& raw)
{
    QString out;
    out.reserve(std::min(raw.size(), maximumLength));
    for (const uint code : raw.toUcs4()) {
        if (out.size() >= maximumLength)
            break;
        const QChar::Category category = QChar::category(code);
        if (category == QChar::Other_Control || category == QChar::Other_Format || category == QChar::Other_Surrogate
            || category == QChar::Other_NotAssigned || category == QChar::Separator_Line
            || category == QChar::Separator_Paragraph)
            continue;
        const QString piece = QString::fromUcs4(reinterpret_cast<const char32_t*>(&code), 1);
        // A character outside the basic plane takes two UTF-16 units: with 2047 in place it would
        // end at 2049, so it is left out whole, not split.
        if (out.size() + piece.size() > maximumLength)
            break;
        out += piece;
    }
    return out;
}

} // namespace ScannedText
