#include "service/XMLFieldParser.h"

#include <QHash>
#include <QXmlStreamReader>

namespace {

// Far above any answer of the service; a document past it is broken.
constexpr int kEntityExpansionLimit = 1024;

} // namespace

bool XMLFieldParser::read(const QByteArray& xml, const Events& events, Options options, QString& characters)
{
    characters.clear();
    // The first and last non-space characters since the last start tag are
    // kept as the text grows, so an end tag costs the same however much text
    // it closes.
    qsizetype first = -1;
    qsizetype last = -1;
    bool sawRoot = false;
    QXmlStreamReader reader(xml);
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            if (!reader.entityDeclarations().isEmpty())
                reader.raiseError(QStringLiteral("entity declarations are not accepted"));
            break;
        case QXmlStreamReader::StartElement:
            sawRoot = true;
            first = last = -1;
            if (events.started)
                events.started(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA() || options.readCDATA) {
                const qsizetype at = characters.size();
                characters += reader.text();
                for (qsizetype i = at; i < characters.size(); ++i) {
                    if (characters.at(i).isSpace())
                        continue;
                    if (first < 0)
                        first = i;
                    last = i;
                }
            }
            break;
        case QXmlStreamReader::EndElement:
            // The text since the last start tag stays: an enclosing element sees its last child's text.
            if (events.ended)
                events.ended(reader.qualifiedName().toString(), first < 0 ? Span{} : Span{first, last - first + 1});
            break;
        default: break;
        }
    }
    return sawRoot && !reader.hasError();
}

QMap<QString, QString> XMLFieldParser::parse(const QString& text)
{
    QString characters;
    QMap<QString, Span> spans;
    Events events;
    events.ended = [&](const QString& name, Span span) {
        if (!span.isEmpty())
            spans.insert(name, span);
    };
    read(text.toUtf8(), events, Options{}, characters);
    return texts(spans, characters);
}

QMap<QString, QString> XMLFieldParser::texts(const QMap<QString, Span>& spans, const QString& characters)
{
    // Nested elements often close over the same text: they share one copy.
    QHash<std::pair<qsizetype, qsizetype>, QString> made;
    QMap<QString, QString> fields;
    for (auto it = spans.cbegin(); it != spans.cend(); ++it) {
        const std::pair key{it->from, it->size};
        auto text = made.constFind(key);
        if (text == made.cend())
            text = made.insert(key, it->in(characters));
        fields.insert(it.key(), *text);
    }
    return fields;
}
