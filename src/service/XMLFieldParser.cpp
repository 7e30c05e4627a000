#include "service/XMLFieldParser.h"

#include <QXmlStreamReader>

QMap<QString, QString> XMLFieldParser::parse(const QString& text)
{
    QMap<QString, QString> fields;
    QString currentText;
    QXmlStreamReader reader(text.toUtf8());
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            currentText.clear();
            break;
        case QXmlStreamReader::Characters:
            if (!reader.isCDATA())
                currentText += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            // currentText is deliberately kept: an enclosing element sees its last child's text.
            const QString trimmed = currentText.trimmed();
            if (!trimmed.isEmpty())
                fields.insert(reader.qualifiedName().toString(), trimmed);
            break;
        }
        default:
            break;
        }
    }
    return fields;
}
