/*
 * Filters and checks login input by splitting it into grapheme clusters and judging each as one
 * character. Both filters share `keep` and differ only in whether a hyphen survives. The location
 * check cleans nothing: it judges the text as given, so stray characters make it fail.
 */
#include "service/CaptureInputFilter.h"

#include <QStringList>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace CaptureInputFilter {

namespace {

// The characters as the user sees them (grapheme clusters).
QStringList characters(const QString& text)
{
    QStringList out;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype start = 0;
    while (finder.toNextBoundary() != -1) {
        const qsizetype end = finder.position();
        out << text.mid(start, end - start);
        start = end;
    }
    return out;
}

// A character is a letter or number by its first code point, of any script.
bool isLetterOrNumber(const QString& character)
{
    if (character.isEmpty())
        return false;
    // Whole code points are needed here, as a letter outside the 16-bit range takes two QChars.
    // Marks after the first code point are not looked at, so "e" with a combining accent stays
    // whole.
    const char32_t code = character.toUcs4().value(0);
    return QChar::isLetter(code) || QChar::isNumber(code);
}

QString keep(const QString& text, bool keepHyphen)
{
    QString out;
    out.reserve(text.size());
    for (const QString& c : characters(text)) {
        if (isLetterOrNumber(c) || (keepHyphen && c == QLatin1String("-")))
            out += c;
    }
    return out;
}

bool allLettersOrNumbers(const QStringList& chars)
{
    // True for an empty list, so callers check the length first.
    return std::all_of(chars.begin(), chars.end(), isLetterOrNumber);
}

} // namespace

QString filterAccountName(const QString& text)
{
    return keep(text, false);
}

QString filterLocationCode(const QString& text)
{
    return keep(text, true);
}

bool isValidLocationCode(const QString& text)
{
    const QStringList chars = characters(text);
    if (chars.size() == 8 && allLettersOrNumbers(chars))
        return true;
    if (chars.size() != 9)
        return false;
    // The index counts from 0, so "ABCD-1234" has its hyphen at 4 and passes, while "AB-CD1234"
    // has it at 2 and fails.
    const qsizetype hyphen = chars.indexOf(QStringLiteral("-"));
    if (hyphen != 4 || chars.count(QStringLiteral("-")) != 1)
        return false;
    return allLettersOrNumbers(chars.mid(0, 4)) && allLettersOrNumbers(chars.mid(5));
}

} // namespace CaptureInputFilter
