/*
 * Reads one XML document through the shared collector and returns the canvas it gathered. Both
 * parse overloads pass this object to the event loop, which calls back for tags and text; result
 * then forwards the read error or takes the canvas.
 */
#include "templates/VraxCanvasParser.h"

#include "templates/VraxXmlEvents.h"

#include <QFileInfo>

std::expected<VraxCanvas, VraxCanvasParser::ParseError> VraxCanvasParser::parse(const QString& path)
{
    return result(VraxXmlEvents::readFile(path, *this, VraxXmlReadError::Document::canvasFile), path);
}

std::expected<VraxCanvas, VraxCanvasParser::ParseError> VraxCanvasParser::parse(
    const QByteArray& data, const QString& sourcePath)
{
    return result(VraxXmlEvents::readData(data, *this, VraxXmlReadError::Document::canvasFile), sourcePath);
}

std::expected<VraxCanvas, VraxCanvasParser::ParseError> VraxCanvasParser::result(
    std::expected<void, ParseError> outcome, const QString& sourcePath)
{
    if (!outcome)
        return std::unexpected(outcome.error());
    // An unnamed canvas is called after its file, so "Card.large.xml" gives "Card.large".
    return m_collector.takeCanvas(sourcePath, QFileInfo(sourcePath).completeBaseName());
}

void VraxCanvasParser::startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64)
{
    m_collector.startElement(name, attributes);
    // Runs after the collector and overwrites, so a "data" name beats an output name wherever it
    // stands.
    if (name == u"data" && attributes.hasAttribute(QLatin1String("name")))
        m_collector.canvas.name = attributes.value(QLatin1String("name")).toString();
}

void VraxCanvasParser::endElement(QStringView name, qint64)
{
    const auto text = m_collector.endElement(name);
    if (!text || m_collector.endCanvasElement(name, *text))
        return;
    if (name == u"output")
        m_collector.inOutput = false;
    else
        m_collector.addCanvasExtra(name, *text);
}
