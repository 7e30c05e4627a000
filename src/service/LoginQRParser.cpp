/*
 * Turns a text into credentials by trying the readers in kFormats until one accepts it. parse
 * wants the prefix at the very start and both parts filled, while isLoginCode passes over leading
 * space and ignores what follows the prefix.
 */
#include "service/LoginQRParser.h"

#include "foundation/Blanks.h"

#include <array>

namespace LoginQRParser {

namespace {

const QString kPrefix = QStringLiteral("QUASKEN:");

std::optional<Credentials> parseQuasken(const QString& text)
{
    const QString& prefix = kPrefix;
    if (!text.toUpper().startsWith(prefix))
        return std::nullopt;
    // Cut from the original text, not the upper-cased one, so the account keeps its spelling.
    const QString rest = text.mid(prefix.size());

    // Leading commas are passed over; the first comma after a non-empty piece separates.
    qsizetype start = 0;
    QString first;
    QString second;
    // After the prefix, ",,ann,12,3" gives the account "ann" and the location code "12,3".
    for (qsizetype i = 0; i < rest.size(); ++i) {
        if (rest[i] != QLatin1Char(','))
            continue;
        if (i == start) {
            start = i + 1;
            continue;
        }
        first = rest.mid(start, i - start);
        second = rest.mid(i + 1);
        break;
    }
    if (first.isEmpty() || second.isEmpty())
        return std::nullopt;

    Credentials credentials{trimBlanks(first), trimBlanks(second)};
    // Asked again because a part made only of blanks is empty once trimmed.
    if (credentials.account.isEmpty() || credentials.locationCode.isEmpty())
        return std::nullopt;
    return credentials;
}

using Format = std::optional<Credentials> (*)(const QString&);
constexpr std::array<Format, 1> kFormats{parseQuasken};

} // namespace

std::optional<Credentials> parse(const QString& text)
{
    for (Format format : kFormats) {
        if (auto credentials = format(text))
            return credentials;
    }
    return std::nullopt;
}

bool isLoginCode(const QString& text)
{
    qsizetype start = 0;
    while (start < text.size() && (text[start].isSpace() || text[start].category() == QChar::Other_Control))
        ++start;
    // The same upper-casing as the reader's, so no spelling it reads passes here.
    return text.mid(start).toUpper().startsWith(kPrefix);
}

} // namespace LoginQRParser
