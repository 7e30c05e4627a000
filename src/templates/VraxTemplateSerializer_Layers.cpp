// Adding and deleting layers.
#include "templates/VraxTemplateSerializer.h"

#include "templates/VraxSerializerEdits.h"
#include "templates/VraxSerializerPrimitives.h"
#include "templates/VraxTemplateText.h"
#include "templates/VraxValueText.h"

#include <QRegularExpression>

#include <functional>

namespace VraxTemplateSerializer {

namespace {

using K = SerializerError::Kind;

// Twelve blanks before a child element and eight before its layer, used by fixedLayer whatever the
// indentation of the surrounding file.
const QString kChildIndent = QStringLiteral("            ");
const QString kLayerIndent = QStringLiteral("        ");

QString trimmedText(const QString& text)
{
    return VraxValueText::trimmed(text).toString();
}

// The two strings are filled in together, which leaves %3 for the z-index in the second call.
QString startTag(VraxLayer::Kind kind, const QRectF& frame, std::int64_t zindex)
{
    return QStringLiteral("<layer type=\"%1\" frame=\"%2\" zindex=\"%3\">")
        .arg(toRaw(kind), formatFrame(frame))
        .arg(zindex);
}

// The name is trimmed first and escaped afterwards, so characters with a meaning in XML stay part
// of the name.
QString fontLine(const QString& fontName, double fontSize)
{
    return QStringLiteral("<font size=\"%1\">%2</font>")
        .arg(formatVraxDouble(fontSize), escapeXMLText(trimmedText(fontName)));
}

// Image, text-box and stamp layers are written with a fixed indentation.
QString fixedLayer(VraxLayer::Kind kind, const QRectF& frame, std::int64_t zindex, const QStringList& children)
{
    // Every line ends in a line feed, the closing tag's too: two children give four full lines,
    // and whatever follows the element starts on a new line.
    QString element = kLayerIndent + startTag(kind, frame, zindex) + QLatin1Char('\n');
    for (const QString& child : children)
        element += kChildIndent + child + QLatin1Char('\n');
    return element + kLayerIndent + QStringLiteral("</layer>\n");
}

// What insertBeforeLayoutClose needs to check, write and verify one new layer. The append
// functions fill element with lambdas that capture their parameters by reference, so a NewLayer
// must not outlive the append call that built it.
struct NewLayer {
    VraxLayer::Kind kind;
    QRectF frame;
    std::int64_t zindex;
    QStringList texts; ///< every text the element will carry, checked before writing
    // Without a value for kinds that write no font line; problemWith then skips the size check.
    std::optional<double> fontSize;
    /// The element's text, given the indentation of the closing layout line.
    std::function<QString(const QString& indentation)> element;
};

// Returns the first reason why the layer cannot be written, or nothing if it can. The numbers are
// tested in their formatted form, because that is what a reader of the file will get.
std::optional<QString> problemWith(const NewLayer& layer)
{
    // The right and bottom edges are tested as well as the four frame values: x = 6e8 and width =
    // 6e8 each fit, but their sum of 1.2e9 is over the limit.
    for (const double v : {layer.frame.x(), layer.frame.y(), layer.frame.width(), layer.frame.height(),
             layer.frame.x() + layer.frame.width(), layer.frame.y() + layer.frame.height()})
        if (!VraxValueText::number(formatVraxDouble(v)))
            return QStringLiteral("frame value %1 is not a finite number of at most 1e9 in magnitude")
                .arg(formatVraxDouble(v));
    // Written as a negated comparison so that NaN is refused along with zero and negative sizes.
    if (layer.fontSize && (!VraxValueText::number(formatVraxDouble(*layer.fontSize)) || !(*layer.fontSize > 0)))
        return QStringLiteral("fontSize %1 is not a finite number above 0").arg(formatVraxDouble(*layer.fontSize));
    for (const QString& text : layer.texts)
        if (const auto why = unwritableText(text))
            return QStringLiteral("a text ") + *why;
    return std::nullopt;
}

// The common path of all append functions: read, check the layers, check the new layer, insert its
// text, check the layers again, write. Each failure returns before the write, so the destination
// changes only after the new layer has been found in the edited text.
Result<void> insertBeforeLayoutClose(const NewLayer& layer, const QString& from, const QString& to)
{
    auto source = VraxTemplateText::read(from);
    if (!source)
        return std::unexpected(source.error());
    auto before = VraxTemplateText::checkLayers(source->text, from);
    if (!before)
        return std::unexpected(before.error());
    // The index the new layer will have, used in error messages: with three layers present (0 to
    // 2) it is 3.
    const std::int64_t index = std::int64_t(before->layers.size());
    if (const auto problem = problemWith(layer))
        return std::unexpected(SerializerError{K::invalidValue, {}, std::nullopt, 0, index, *problem});

    // Multiline mode lets ^ match at the start of every line instead of only at the start of the
    // text. The group captures the closing tag's indentation, which may be empty. Being static,
    // the expression is compiled once.
    static const QRegularExpression closing(QStringLiteral("^([ \\t]*)</layout>"), QRegularExpression::MultilineOption);
    if (!closing.isValid())
        return std::unexpected(SerializerError{K::regexInitFailed, {}, std::nullopt, 0, 0, {}});
    const auto match = closing.match(source->text);
    if (!match.hasMatch())
        return std::unexpected(SerializerError{K::layoutCloseNotOnOwnLine, from, std::nullopt, 0, 0, {}});
    // Inserting at the start of the line, before the captured blanks, leaves the closing tag its
    // own indentation. The tag also keeps its own line because the element ends in a line feed.
    source->text.insert(match.capturedStart(1), layer.element(match.captured(1)));

    // The new element must read back as the last layer, of its kind and place.
    const auto after = VraxTemplateText::checkLayers(source->text, from);
    // The order matters: the count is compared only if the check succeeded, and back() is reached
    // only once the count shows at least one layer.
    const bool landed = after && after->layers.size() == before->layers.size() + 1
        && after->layers.back().kind() == layer.kind && after->layers.back().zindex() == layer.zindex;
    if (!landed)
        return std::unexpected(
            SerializerError{K::editNotApplied, {}, std::nullopt, 0, index, QStringLiteral("the new layer")});
    return source->write(to);
}

} // namespace

// A flag that is true adds its element with the value yes; one that is false leaves the element
// out instead of writing no.
Result<void> appendGraphicLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& filepath, bool hasMovableFrame, bool hasReplaceableContent)
{
    NewLayer layer{VraxLayer::Kind::graphic, frame, zindex, {filepath}, std::nullopt, [&](const QString& indentation) {
                       // Graphic layers follow the indentation of the closing layout line.
                       const QString outer = indentation + QStringLiteral("    ");
                       // Each level adds four blanks: a closing layout tag indented by four puts
                       // the layer at eight and its children at twelve.
                       const QString inner = outer + QStringLiteral("    ");
                       QString element = outer + startTag(VraxLayer::Kind::graphic, frame, zindex) + QLatin1Char('\n');
                       element += inner + formatTextElement(u"filepath", trimmedText(filepath)) + QLatin1Char('\n');
                       if (hasMovableFrame)
                           element += inner + QStringLiteral("<hasMovableFrame>yes</hasMovableFrame>\n");
                       if (hasReplaceableContent)
                           element += inner + QStringLiteral("<hasReplaceableContent>yes</hasReplaceableContent>\n");
                       return element + outer + QStringLiteral("</layer>\n");
                   }};
    return insertBeforeLayoutClose(layer, from, to);
}

// The lambda ignores the indentation it is handed, since fixedLayer brings its own.
Result<void> appendImageLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& key, const QString& filepath)
{
    NewLayer layer{
        VraxLayer::Kind::image, frame, zindex, {key, filepath}, std::nullopt, [&](const QString&) {
            return fixedLayer(VraxLayer::Kind::image, frame, zindex,
                {formatTextElement(u"key", trimmedText(key)), formatTextElement(u"filepath", trimmedText(filepath))});
        }};
    return insertBeforeLayoutClose(layer, from, to);
}

Result<void> appendTextboxLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& string, const QString& fontName, double fontSize, const QString& colorHex,
    const QString& textAlignment)
{
    NewLayer layer{VraxLayer::Kind::textbox, frame, zindex, {string, fontName, colorHex, textAlignment}, fontSize,
        [&](const QString&) {
            // The string keeps its leading and trailing blanks here, while the font name and the
            // alignment are trimmed.
            return fixedLayer(VraxLayer::Kind::textbox, frame, zindex,
                {formatTextElement(u"string", string), fontLine(fontName, fontSize),
                    QStringLiteral("<color>%1</color>").arg(escapeXMLText(colorHex)),
                    formatTextElement(u"textAlignment", trimmedText(textAlignment))});
        }};
    return insertBeforeLayoutClose(layer, from, to);
}

Result<void> appendStampLayer(const QString& from, const QString& to, const QRectF& frame, std::int64_t zindex,
    const QString& key, const QString& stringFormat, const QString& fontName, double fontSize, const QString& colorHex,
    const QString& textAlignment)
{
    NewLayer layer{VraxLayer::Kind::stamp, frame, zindex, {key, stringFormat, fontName, colorHex, textAlignment},
        fontSize, [&](const QString&) {
            // The format is passed on untrimmed, and its element is requested even when the format
            // is empty, as it is by default.
            return fixedLayer(VraxLayer::Kind::stamp, frame, zindex,
                {formatTextElement(u"key", trimmedText(key)), formatTextElement(u"string", stringFormat),
                    fontLine(fontName, fontSize), QStringLiteral("<color>%1</color>").arg(escapeXMLText(colorHex)),
                    formatTextElement(u"textAlignment", trimmedText(textAlignment))});
        }};
    return insertBeforeLayoutClose(layer, from, to);
}

// Finds the layer's character range through checkLayers, cuts it out together with its line, and
// writes only if the remaining text reads back with exactly one layer fewer.
Result<void> deleteLayer(const QString& from, const QString& to, int index)
{
    auto source = VraxTemplateText::read(from);
    if (!source)
        return std::unexpected(source.error());
    // Must come before the cast to an unsigned type below, which would turn -1 into a huge number
    // and report it as a count mismatch.
    if (index < 0)
        return std::unexpected(SerializerError{K::invalidIndex, {}, std::nullopt, 0, index, {}});
    std::vector<VraxLayerBlock> blocks;
    const auto before = VraxTemplateText::checkLayers(source->text, from, &blocks);
    if (!before)
        return std::unexpected(before.error());
    // The index must be below the count: with three layers, index 3 is refused and reported with
    // found = 3.
    if (std::size_t(index) >= blocks.size())
        return std::unexpected(
            SerializerError{K::layerCountMismatch, {}, std::nullopt, std::int64_t(blocks.size()), index, {}});

    // A reference, so the cut changes the text that source->write saves at the end.
    QString& text = source->text;
    // Walks back over the indentation and stops at the line feed of the previous line, or at the
    // start of the text, so the line above stays whole.
    qsizetype start = blocks[size_t(index)].start;
    while (start > 0 && (text[start - 1] == u' ' || text[start - 1] == u'\t'))
        --start;
    // The end lies just past the element. Taking one line feed with it keeps an empty line from
    // staying behind; if something else follows on the same line, that is kept.
    qsizetype end = blocks[size_t(index)].end;
    if (end < text.size() && text[end] == u'\n')
        ++end;
    text.remove(start, end - start);

    const auto after = VraxTemplateText::checkLayers(text, from);
    if (!after || after->layers.size() + 1 != before->layers.size())
        return std::unexpected(
            SerializerError{K::editNotApplied, {}, std::nullopt, 0, index, QStringLiteral("the deletion")});
    return source->write(to);
}

} // namespace VraxTemplateSerializer
