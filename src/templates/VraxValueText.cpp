/*
 * Converts the value texts of template files to typed values and returns nullopt for a text that
 * does not fit the expected form. number calls readNumber directly, while size, rect and
 * canvasSize reach it through numberList, which splits the text first; canvasSize alone lifts the
 * bound on magnitude. readNumber and integer copy the text to ASCII and parse it with
 * std::from_chars, which ignores the locale. color and isYes work on the UTF-16 text itself.
 */
#include "templates/VraxValueText.h"

#include <charconv>
#include <cmath>
#include <vector>

namespace VraxValueText {

namespace {

// Value texts that mean anything are ASCII; anything else is unreadable.
bool toAscii(QStringView text, std::string& out)
{
    out.clear();
    out.reserve(size_t(text.size()));
    for (const QChar c : text) {
        if (c.unicode() > 0x7F)
            return false;
        out.push_back(char(c.unicode()));
    }
    return true;
}

// Declared ahead because numberList needs it; the definition follows in the second unnamed
// namespace, which is the same one.
std::optional<double> readNumber(QStringView text, bool bounded);

std::optional<std::vector<double>> numberList(QStringView text, bool bounded = true)
{
    std::vector<double> numbers;
    QString piece;
    const auto flush = [&]() -> bool {
        if (piece.isEmpty())
            return true;
        const auto n = readNumber(piece, bounded);
        piece.clear();
        if (!n)
            return false;
        numbers.push_back(*n);
        return true;
    };
    for (const QChar c : text) {
        // Blanks vanish inside a piece as well, so "1 2,3" reads as 12 and 3. A tab is kept and
        // makes its piece unreadable.
        if (c == u' ' || c == u'{' || c == u'}')
            continue;
        if (c == u',') {
            if (!flush())
                return std::nullopt;
        } else {
            piece.append(c);
        }
    }
    // The last number has no comma after it and is still waiting in piece.
    if (!flush())
        return std::nullopt;
    return numbers;
}

// The pair must hold two characters, since both are read without a length check; color passes only
// such pairs.
std::optional<int> hexPair(QStringView pair)
{
    const auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'a' && u <= 'f')
            return u - 'a' + 10;
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    // A leading sign belongs to the pair's integer: "-1" reads as -1.
    if (pair[0] == u'+' || pair[0] == u'-') {
        const int d = digit(pair[1]);
        if (d < 0)
            return std::nullopt;
        return pair[0] == u'-' ? -d : d;
    }
    const int hi = digit(pair[0]);
    const int lo = digit(pair[1]);
    if (hi < 0 || lo < 0)
        return std::nullopt;
    // "7f" gives 7 * 16 + 15 = 127.
    return hi * 16 + lo;
}

} // namespace

QStringView trimmed(QStringView text)
{
    return text.trimmed();
}

std::optional<double> number(QStringView text)
{
    return readNumber(text, true);
}

namespace {

std::optional<double> readNumber(QStringView text, bool bounded)
{
    std::string s;
    if (text.isEmpty() || !toAscii(text, s))
        return std::nullopt;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes a minus sign itself, so without this test "+-5" would pass as a number. A
    // sign alone ends here too.
    if (p == end || *p == '+' || *p == '-')
        return std::nullopt;
    auto format = std::chars_format::general;
    // from_chars does not accept the prefix, so it is skipped by hand: "-0x1F" gives -31. A bare
    // "0x" stays in the general form, where parsing stops at the "x" and the text is refused.
    if (end - p > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        format = std::chars_format::hex;
        p += 2;
        if (*p == '+' || *p == '-')
            return std::nullopt;
    }
    double value = 0;
    // last must reach the end of the text: "12px" stops after the 2 and is refused.
    const auto [last, ec] = std::from_chars(p, end, value, format);
    // Out of range either way (overflow or underflow) counts as absurd.
    if (ec != std::errc() || last != end)
        return std::nullopt;
    // from_chars also reads words such as "inf" and "nan". NaN is refused in both modes, infinity
    // only when bounded.
    if (std::isnan(value) || (bounded && (std::isinf(value) || std::fabs(value) > kMaxMagnitude)))
        return std::nullopt;
    return negative ? -value : value;
}

} // namespace

std::optional<std::int64_t> integer(QStringView text)
{
    std::string s;
    if (text.isEmpty() || !toAscii(text, s))
        return std::nullopt;
    const char* p = s.data();
    const char* end = s.data() + s.size();
    // from_chars accepts a leading minus but no plus, so the plus is skipped here and must not be
    // followed by a minus.
    if (*p == '+') {
        ++p;
        if (p == end || *p == '-')
            return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [last, ec] = std::from_chars(p, end, value, 10);
    if (ec != std::errc() || last != end)
        return std::nullopt;
    return value;
}

std::optional<QSizeF> size(QStringView text)
{
    const auto numbers = numberList(text);
    // Only the count is checked; zero and negative sides pass through to the caller.
    if (!numbers || numbers->size() != 2)
        return std::nullopt;
    return QSizeF((*numbers)[0], (*numbers)[1]);
}

std::optional<QSizeF> canvasSize(QStringView text)
{
    const auto numbers = numberList(text, false);
    if (!numbers || numbers->size() != 2)
        return std::nullopt;
    return QSizeF((*numbers)[0], (*numbers)[1]);
}

std::optional<QRectF> rect(QStringView text)
{
    const auto numbers = numberList(text);
    if (!numbers || numbers->size() != 4)
        return std::nullopt;
    return QRectF((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

std::optional<VraxColor> color(QStringView text)
{
    const auto strip = [](QChar c) { return c == u'#' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    while (!text.isEmpty() && strip(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && strip(text.back()))
        text.chop(1);
    // Both lengths are even, which the loop below relies on to cut whole pairs.
    if (text.size() != 8 && text.size() != 6)
        return std::nullopt;
    // The fourth part starts at 1, so six digits give an opaque colour: "FF8000" becomes 1,
    // 128/255, 0 and 1.
    double parts[4] = {0, 0, 0, 1};
    for (qsizetype i = 0; i < text.size() / 2; ++i) {
        const auto v = hexPair(text.mid(i * 2, 2));
        if (!v)
            return std::nullopt;
        parts[i] = *v / 255.0;
    }
    return VraxColor::sRGB(parts[0], parts[1], parts[2], parts[3]);
}

bool isYes(QStringView text)
{
    const QString lower = text.toString().toLower();
    return lower == u"yes" || lower == u"true" || lower == u"1";
}

} // namespace VraxValueText
