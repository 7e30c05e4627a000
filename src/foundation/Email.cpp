/*
 * Tests text against an ASCII address pattern and, separately, strips text down to characters an
 * address may hold.
 */
#include "foundation/Email.h"

#include <QRegularExpression>

bool isValidEmail(QStringView text)
{
    // \A and \z: "$" alone would also accept a line feed after the address.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9._%+\\-]+@[A-Za-z0-9.\\-]+\\.[A-Za-z]{2,}")));
    return pattern.match(text).hasMatch();
}

QString sanitizedEmail(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    // Goes by code points, not UTF-16 units: a letter outside the basic plane is a surrogate pair,
    // and its halves classed singly would both be dropped.
    for (const uint code : text.toUcs4()) {
        const char32_t c = code;
        bool allowed = false;
        switch (QChar::category(c)) {
        case QChar::Letter_Uppercase:
        case QChar::Letter_Lowercase:
        case QChar::Letter_Titlecase:
        case QChar::Letter_Modifier:
        case QChar::Letter_Other:
        case QChar::Mark_NonSpacing:
        case QChar::Mark_SpacingCombining:
        case QChar::Mark_Enclosing:
        case QChar::Number_DecimalDigit:
        case QChar::Number_Letter:
        case QChar::Number_Other: allowed = true; break;
        default: allowed = c == U'.' || c == U'_' || c == U'%' || c == U'+' || c == U'-' || c == U'@';
        }
        if (allowed)
            kept.append(QChar::fromUcs4(c));
    }
    return kept.toLower();
}
