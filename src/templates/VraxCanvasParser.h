#pragma once

#include "templates/VraxCanvas.h"
#include "templates/VraxCanvasCollector.h"
#include "templates/VraxXmlReadError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <expected>

/// Reads one VRAX canvas file (a print output) into a VraxCanvas. Lenient:
/// only a file that cannot be opened or is not well-formed XML fails; unknown
/// elements become extras. One reader reads one file.
class VraxCanvasParser {
public:
    using ParseError = VraxXmlReadError;

    std::expected<VraxCanvas, ParseError> parse(const QString& path);
    /// A document already in memory; `sourcePath` stands for its file.
    std::expected<VraxCanvas, ParseError> parse(const QByteArray& data, const QString& sourcePath);

    // Called by the XML event loop.
    void startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64 offset);
    void characters(QStringView text) { m_collector.characters(text); }
    void endElement(QStringView name, qint64 offset);

private:
    std::expected<VraxCanvas, ParseError> result(std::expected<void, ParseError> outcome, const QString& sourcePath);

    VraxCanvasCollector m_collector;
};
