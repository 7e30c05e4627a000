/*
 * Moves two indexes inwards past blanks and copies what lies between; "\t a \n" becomes "a \n",
 * because the line break stops the end index.
 */
#include "foundation/Blanks.h"

namespace {

bool isHorizontalBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

QString trimBlanks(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isHorizontalBlank(text[begin]))
        ++begin;
    while (end > begin && isHorizontalBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}
