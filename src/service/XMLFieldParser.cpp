#include "service/XMLFieldParser.h"

#include <QXmlStreamReader>

namespace {

// Far above any answer of the service; a document past it is broken.
constexpr int kEntityExpansionLimit = 1024;

} // namespace

bool XMLFieldParser::read(const QByteArray& xml, const Events& events, Options options)
{
    QString currentText;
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
            currentText.clear();
            if (events.started)
                events.started(reader.qualifiedName().toString());
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA() || options.readCDATA)
                currentText += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            // currentText is deliberately kept: an enclosing element sees its last child's text.
            if (events.ended)
                events.ended(reader.qualifiedName().toString(), currentText.trimmed());
            break;
        default: break;
        }
    }
    return sawRoot && !reader.hasError();
}

QMap<QString, QString> XMLFieldParser::parse(const QString& text)
{
    QMap<QString, QString> fields;
    Events events;
    events.ended = [&](const QString& name, const QString& trimmed) {
        if (!trimmed.isEmpty())
            fields.insert(name, trimmed);
    };
    read(text.toUtf8(), events, Options{});
    return fields;
}
