/*
 * Loads a template file into memory, saves it again, and proves that a plain text search for layer
 * blocks agrees with what the XML parser sees. read sets a leading byte-order mark aside, so that
 * offsets in the text start at the first character after it, and write puts the mark back.
 * checkLayers parses the text, then compares the result of findLayerBlocks with the parser's
 * spans, and hands out blocks and template only when both agree. Failures come back as
 * SerializerError values that carry the path.
 */
#include "templates/VraxTemplateText.h"

#include "templates/VraxTemplateParser.h"

#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStringDecoder>

using VraxTemplateSerializer::Result;
using VraxTemplateSerializer::SerializerError;

namespace {

constexpr char kBom[] = "\xEF\xBB\xBF";

SerializerError layoutMismatch(const QString& path, QString detail)
{
    return SerializerError{SerializerError::Kind::layerLayoutMismatch, path, std::nullopt, 0, 0, std::move(detail)};
}

} // namespace

Result<VraxTemplateText> VraxTemplateText::read(const QString& path)
{
    const auto failed = [&](QString why) {
        return std::unexpected(
            SerializerError{SerializerError::Kind::cannotReadSource, path, std::move(why), 0, 0, QString()});
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return failed(file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return failed(file.errorString());

    VraxTemplateText source;
    source.m_path = path;
    source.m_hadBom = bytes.startsWith(kBom);
    QStringDecoder decoder(QStringDecoder::Utf8);
    source.text = decoder.decode(source.m_hadBom ? bytes.mid(3) : bytes);
    if (decoder.hasError())
        return failed(QStringLiteral("the file is not valid UTF-8"));
    return source;
}

Result<void> VraxTemplateText::write(const QString& to) const
{
    const auto failed = [&](const QString& why) {
        return std::unexpected(SerializerError{SerializerError::Kind::writeFailed, to, why, 0, 0, QString()});
    };
    // QSaveFile collects the bytes in a temporary file and replaces the target in commit, so each
    // return before that leaves the target untouched.
    QSaveFile file(to);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    QByteArray bytes = m_hadBom ? QByteArray(kBom) : QByteArray();
    bytes.append(text.toUtf8());
    if (file.write(bytes) != bytes.size()) {
        // The reason is copied before cancelWriting, so that no later call on the file can change
        // it.
        const QString why = file.errorString();
        file.cancelWriting();
        return failed(why);
    }
    if (!file.commit())
        return failed(file.errorString());
    return {};
}

std::vector<VraxLayerBlock> VraxTemplateText::findLayerBlocks(QStringView text)
{
    static const QRegularExpression block(QStringLiteral("<layer\\b[^>]*>[\\s\\S]*?</layer>"));
    std::vector<VraxLayerBlock> blocks;
    auto it = block.globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const qsizetype start = m.capturedStart();
        // Offsets count UTF-16 units. A start tag of 7 characters at offset 0, 2 characters of
        // text and a closing tag of 8 give start 0, startTagEnd 7 and end 17.
        blocks.push_back({start, text.indexOf(u'>', start) + 1, m.capturedEnd()});
    }
    return blocks;
}

Result<VraxTemplate> VraxTemplateText::checkLayers(
    const QString& text, const QString& path, std::vector<VraxLayerBlock>* blocksOut)
{
    VraxTemplateParser parser;
    auto parsed = parser.parseText(text);
    if (!parsed)
        return std::unexpected(
            layoutMismatch(path, QStringLiteral("the XML is not well-formed: ") + parsed.error().message()));

    const auto& spans = parser.layerSpans();
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // An empty-element tag has no closing tag of its own, so the text search would run on to
        // the next layer's closing tag and take both for one block.
        if (spans[i].startTagEnd == spans[i].endTagEnd)
            return std::unexpected(
                layoutMismatch(path, QStringLiteral("layer element %1 is written as an empty-element tag").arg(i)));
        if (!spans[i].kind)
            return std::unexpected(layoutMismatch(
                path, QStringLiteral("layer element %1 has no type that the template reader keeps").arg(i)));
    }
    const auto blocks = findLayerBlocks(text);
    // Equal counts also let the loop below index spans with a block's number.
    if (blocks.size() != spans.size())
        return std::unexpected(layoutMismatch(path,
            QStringLiteral("the text holds %1 layer blocks but %2 layer elements")
                .arg(blocks.size())
                .arg(spans.size())));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].startTagEnd != spans[i].startTagEnd || blocks[i].end != spans[i].endTagEnd)
            return std::unexpected(layoutMismatch(path,
                QStringLiteral(
                    "layer block %1 is not layer element %1 (nested layers, or layer text inside a comment or CDATA)")
                    .arg(i)));
    }
    // Written only after each check has passed; on failure the caller's vector keeps its contents.
    if (blocksOut)
        *blocksOut = blocks;
    return std::move(*parsed);
}
