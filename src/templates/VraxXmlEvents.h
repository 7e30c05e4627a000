#pragma once

#include "templates/VraxXmlReadError.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QXmlStreamReader>

#include <expected>

/// The one way the VRAX readers read XML: a single streaming pass that hands
/// start tags, character data and end tags to a handler, builds no tree,
/// matches names as written (no namespace processing), loads no external
/// entity and caps entity expansion. Text of CDATA sections counts as
/// character data: a text written that way is still the element's text.
///
/// A handler has startElement(QStringView name, const QXmlStreamAttributes&,
/// qint64 offset), characters(QStringView) and endElement(QStringView name,
/// qint64 offset); an offset is the position just past the tag in the text
/// read (UTF-16 units, a leading byte-order mark not counted).
namespace VraxXmlEvents {

/// Internal entities may expand to at most this many characters in all.
inline constexpr int kEntityExpansionLimit = 4096;

QString describeError(const QXmlStreamReader& reader);

template <class Handler>
std::expected<void, VraxXmlReadError> run(QXmlStreamReader& reader, Handler& handler, VraxXmlReadError::Document d)
{
    reader.setNamespaceProcessing(false);
    reader.setEntityExpansionLimit(kEntityExpansionLimit);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            handler.startElement(reader.qualifiedName(), reader.attributes(), reader.characterOffset());
            break;
        case QXmlStreamReader::Characters: handler.characters(reader.text()); break;
        case QXmlStreamReader::EndElement: handler.endElement(reader.qualifiedName(), reader.characterOffset()); break;
        default: break;
        }
    }
    if (reader.hasError())
        return std::unexpected(VraxXmlReadError{VraxXmlReadError::Kind::parserFailed, d, describeError(reader)});
    return {};
}

template <class Handler>
std::expected<void, VraxXmlReadError> readFile(const QString& path, Handler& handler, VraxXmlReadError::Document d)
{
    QFile file(path);
    if (path.isEmpty() || !file.open(QIODevice::ReadOnly))
        return std::unexpected(VraxXmlReadError{VraxXmlReadError::Kind::cannotOpen, d, std::nullopt});
    QXmlStreamReader reader(&file);
    return run(reader, handler, d);
}

template <class Handler>
std::expected<void, VraxXmlReadError> readData(const QByteArray& data, Handler& handler, VraxXmlReadError::Document d)
{
    QXmlStreamReader reader(data);
    return run(reader, handler, d);
}

template <class Handler>
std::expected<void, VraxXmlReadError> readText(const QString& text, Handler& handler, VraxXmlReadError::Document d)
{
    QXmlStreamReader reader(text);
    return run(reader, handler, d);
}

} // namespace VraxXmlEvents
