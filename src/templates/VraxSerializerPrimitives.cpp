/*
 * Formats values as template text and splices them into the text of one layer block by pattern
 * matching, so the rest of the block keeps its layout. Each replacement goes to the first match in
 * the block. The functions that edit a block return a new string, or none when the block offers no
 * place for the value, and leave it to the caller to try another way or report the field. Except
 * in the text formatter, values are expected to be escaped already.
 */
#include "templates/VraxSerializerPrimitives.h"

#include "templates/VraxValueText.h"

#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace VraxTemplateSerializer {

namespace {

// Element content the serializer can replace: plain text and CDATA sections
// (possessive, so a failed match never backtracks through long texts).
constexpr QStringView kContent = u"(?:[^<]++|<!\\[CDATA\\[[\\s\\S]*?\\]\\]>)*+";

QRegularExpression pattern(const QString& text)
{
    return QRegularExpression(text);
}

// Replaces the range from start up to but not including end. With both equal it is a plain
// insertion, which is how new lines and attributes go in.
QString spliced(QStringView text, qsizetype start, qsizetype end, QStringView replacement)
{
    QString out;
    out.reserve(text.size() - (end - start) + replacement.size());
    out.append(text.left(start));
    out.append(replacement);
    out.append(text.mid(end));
    return out;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// Clamped before rounding so that no value converts out of range.
std::int64_t roundedCoordinate(double value)
{
    // llround has no defined result for NaN or for values beyond 64 bits, so a non-finite value
    // becomes 0 and the rest are held within 9e15. Halves round away from zero: 2.5 gives 3 and
    // -2.5 gives -3.
    if (!std::isfinite(value))
        return 0;
    constexpr double kLimit = 9.0e15;
    return std::llround(std::clamp(value, -kLimit, kLimit));
}

} // namespace

QString escapeXMLText(QStringView text)
{
    QString out;
    out.reserve(text.size());
    // Each source character is looked at once, so the ampersands written here are not escaped a
    // second time.
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out.append(u"&amp;"); break;
        case u'<': out.append(u"&lt;"); break;
        case u'>': out.append(u"&gt;"); break;
        // An XML parser turns a raw carriage return into a line feed, so it is written as a
        // character reference to survive the reading.
        case u'\r': out.append(u"&#13;"); break;
        default: out.append(c);
        }
    }
    return out;
}

QString formatVraxDouble(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    // Whole numbers below 1e9 in magnitude are written without a point or exponent, so 12.0 gives
    // 12 and -0.0 gives 0. Others get up to 15 significant digits with a point in any locale, and
    // the buffer has ample room for these.
    if (value == std::round(value) && std::fabs(value) < 1e9)
        return QString::number(static_cast<std::int64_t>(value));
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15);
    return QString::fromLatin1(buffer, result.ptr - buffer);
}

QString formatFrame(const QRectF& rect)
{
    const QRectF r = rect.normalized();
    // Origin and size are rounded separately, so the far edge can move: x 0.5 with width 10.5 ends
    // at 11, but is written as 1 and 11, which ends at 12.
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(roundedCoordinate(r.x()))
        .arg(roundedCoordinate(r.y()))
        .arg(roundedCoordinate(r.width()))
        .arg(roundedCoordinate(r.height()));
}

QString formatVraxColor(const VraxColor& color)
{
    const auto c = color.components();
    double rgba[4] = {0, 0, 0, 1};
    // Four or more components are read as red, green, blue and alpha, two as gray and alpha. Any
    // other count leaves the opaque black set above.
    if (c.size() >= 4)
        std::copy_n(c.begin(), 4, rgba);
    else if (c.size() == 2)
        rgba[0] = rgba[1] = rgba[2] = c[0], rgba[3] = c[1];
    QString out = QStringLiteral("#");
    for (const double component : rgba) {
        // 0.5 gives 127.5, rounded to 128 and written as 80. Values below 0 or above 1 end as 00
        // or FF, and a non-finite component as 00.
        const double scaled = std::isfinite(component) ? std::round(component * 255.0) : 0.0;
        const int byte = int(std::clamp(scaled, 0.0, 255.0));
        out.append(QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
    }
    return out;
}

QString formatTextElement(QStringView nameView, QStringView value)
{
    const QString name = nameView.toString();
    // Trimming shortens the text only when it has blanks at an end. Such text needs xml:space to
    // keep them, while blanks between words do not count.
    const bool keepsBlanks = VraxValueText::trimmed(value).size() != value.size();
    return QLatin1Char('<') + name + (keepsBlanks ? QStringLiteral(" xml:space=\"preserve\">") : QStringLiteral(">"))
        + escapeXMLText(value) + QStringLiteral("</") + name + QLatin1Char('>');
}

std::optional<QString> tryReplaceElementContent(QStringView block, QStringView nameView, QStringView value)
{
    const QString name = nameView.toString();
    const QString n = QRegularExpression::escape(name);
    // Takes a start tag without attributes and content without child elements. A CDATA section is
    // passed over as one piece, so a tag written inside it does not end the match.
    const auto match = pattern(
        QLatin1Char('<') + n + QLatin1Char('>') + kContent.toString() + QStringLiteral("</") + n + QLatin1Char('>'))
                           .match(block);
    if (!match.hasMatch())
        return std::nullopt;
    const QString element = QLatin1Char('<') + name + QLatin1Char('>') + value.toString() + QStringLiteral("</") + name
        + QLatin1Char('>');
    return spliced(block, match.capturedStart(), match.capturedEnd(), element);
}

std::optional<QString> replaceFontName(QStringView block, QStringView newName)
{
    static const QRegularExpression font(
        QStringLiteral("(<font\\b[^>]*>)") + kContent.toString() + QStringLiteral("(</font>)"));
    const auto match = font.match(block);
    if (!match.hasMatch())
        return std::nullopt;
    // Only the text between the two tags is exchanged, so the size and other attributes of the
    // font tag stay.
    return spliced(block, match.capturedEnd(1), match.capturedStart(2), newName);
}

std::optional<QString> replaceOrInsertFontSize(QStringView block, double newSize)
{
    const QString size = formatVraxDouble(newSize);
    // The size value in either quotes; only the value itself changes.
    static const QRegularExpression sized(QStringLiteral("<font\\b[^>]*?\\ssize\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"));
    if (const auto match = sized.match(block); match.hasMatch()) {
        // A group that took no part in the match starts at -1, which tells the two kinds of quotes
        // apart. An empty value still has a position and is filled in.
        const int group = match.capturedStart(1) >= 0 ? 1 : 2;
        return spliced(block, match.capturedStart(group), match.capturedEnd(group), size);
    }
    static const QRegularExpression bare(QStringLiteral("<font\\b([^>]*?)(/?)>"));
    const auto match = bare.match(block);
    if (!match.hasMatch())
        return std::nullopt;
    // The tag has no size yet, so it is rebuilt with its old attributes first, then the size, then
    // the slash if it closed itself.
    const QString attributes = match.captured(1).trimmed();
    const QString tag = QStringLiteral("<font ") + (attributes.isEmpty() ? QString() : attributes + QLatin1Char(' '))
        + QStringLiteral("size=\"") + size + QLatin1Char('"') + match.captured(2) + QLatin1Char('>');
    return spliced(block, match.capturedStart(), match.capturedEnd(), tag);
}

namespace {

std::optional<QString> insertLineBeforeLayerClose(QStringView block, QStringView element)
{
    // The closing tag must stand on a line of its own, with only spaces or tabs before it; a layer
    // written on a single line gives none. The new element goes in front with four more spaces, so
    // a closing tag indented by 4 gets a child indented by 8.
    static const QRegularExpression closing(QStringLiteral("^([ \\t]*)</layer>"), QRegularExpression::MultilineOption);
    const auto match = closing.match(block);
    if (!match.hasMatch())
        return std::nullopt;
    const QString line = match.captured(1) + QStringLiteral("    ") + element.toString() + QLatin1Char('\n');
    return spliced(block, match.capturedStart(), match.capturedStart(), line);
}

} // namespace

std::optional<QString> insertElementBeforeLayerClose(QStringView block, QStringView nameView, QStringView content)
{
    const QString name = nameView.toString();
    return insertLineBeforeLayerClose(block,
        QLatin1Char('<') + name + QLatin1Char('>') + content.toString() + QStringLiteral("</") + name
            + QLatin1Char('>'));
}

std::optional<QString> replaceOrInsertWholeElement(QStringView block, QStringView nameView, QStringView formatted)
{
    const QString name = nameView.toString();
    const QString n = QRegularExpression::escape(name);
    // The start tag may carry attributes, as those of the decorations do. The word boundary keeps
    // a search for string from taking an element named stringFormat.
    const auto match = pattern(QLatin1Char('<') + n + QStringLiteral("\\b[^>]*>") + kContent.toString()
        + QStringLiteral("</") + n + QLatin1Char('>'))
                           .match(block);
    if (match.hasMatch())
        return spliced(block, match.capturedStart(), match.capturedEnd(), formatted);
    return insertLineBeforeLayerClose(block, formatted);
}

std::optional<QString> setLayerAttribute(QStringView block, QStringView nameView, QStringView value)
{
    const QString name = nameView.toString();
    const qsizetype tagEnd = block.indexOf(u'>');
    // The block must begin with the layer's own start tag, and one that closes itself is refused.
    // The search below stays within this tag, so an attribute of the same name on a child is not
    // touched.
    if (!block.startsWith(u"<layer") || tagEnd < 0 || block[tagEnd - 1] == u'/')
        return std::nullopt;
    const QStringView tag = block.left(tagEnd);
    const auto match = pattern(QStringLiteral("\\s") + QRegularExpression::escape(name)
        + QStringLiteral("\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"))
                           .match(tag);
    if (match.hasMatch()) {
        const int group = match.capturedStart(1) >= 0 ? 1 : 2;
        return spliced(block, match.capturedStart(group), match.capturedEnd(group), value);
    }
    return spliced(
        block, tagEnd, tagEnd, QLatin1Char(' ') + name + QStringLiteral("=\"") + value.toString() + QLatin1Char('"'));
}

// The flag is the element's content and the other values are attributes, so a disabled shadow
// still keeps its blur, color and offset.
QString formatShadowElement(const VraxShadowAttrs& shadow)
{
    return QStringLiteral("<shadow blur=\"%1\" color=\"%2\" offset=\"{%3, %4}\">%5</shadow>")
        .arg(formatVraxDouble(shadow.blur), formatVraxColor(shadow.color), formatVraxDouble(shadow.offset.width()),
            formatVraxDouble(shadow.offset.height()), yesNo(shadow.enabled));
}

QString formatBorderElement(const VraxBorderAttrs& border)
{
    return QStringLiteral("<border clipsContent=\"%1\" color=\"%2\" width=\"%3\">%4</border>")
        .arg(yesNo(border.clipsContent), formatVraxColor(border.color), formatVraxDouble(border.width),
            yesNo(border.enabled));
}

QString formatBackgroundElement(const VraxBackgroundAttrs& background)
{
    return QStringLiteral("<background color=\"%1\">%2</background>")
        .arg(formatVraxColor(background.color), yesNo(background.enabled));
}

std::optional<QString> applyDecorations(const std::optional<VraxShadowAttrs>& shadow,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxBackgroundAttrs>& background,
    QStringView block)
{
    // A decoration that is absent leaves its element as it is, while one that is given replaces
    // the element with all its attributes, so its record must be complete. If one cannot be
    // placed, out becomes empty and the later ones are skipped.
    std::optional<QString> out = block.toString();
    if (shadow && out)
        out = replaceOrInsertWholeElement(*out, u"shadow", formatShadowElement(*shadow));
    if (border && out)
        out = replaceOrInsertWholeElement(*out, u"border", formatBorderElement(*border));
    if (background && out)
        out = replaceOrInsertWholeElement(*out, u"background", formatBackgroundElement(*background));
    return out;
}

} // namespace VraxTemplateSerializer
