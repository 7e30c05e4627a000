#include "templates/VraxCanvasParser.h"

#include "templates/VraxValueText.h"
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
    const QString name = m_canvas.canvasName.isEmpty() ? QFileInfo(sourcePath).completeBaseName() : m_canvas.canvasName;
    return m_canvas.takeCanvas(sourcePath, name);
}

void VraxCanvasParser::startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64)
{
    m_currentText.clear();
    if (name == u"data" && attributes.hasAttribute(QLatin1String("name")))
        m_canvas.canvasName = attributes.value(QLatin1String("name")).toString();
    m_canvas.startElement(name, attributes);
}

void VraxCanvasParser::characters(QStringView text)
{
    m_currentText.append(text);
}

void VraxCanvasParser::endElement(QStringView name, qint64)
{
    const QString text = VraxValueText::trimmed(m_currentText).toString();
    if (m_canvas.inDestination) {
        m_canvas.endInDestination(name, text);
        m_currentText.clear();
        return;
    }
    if (m_canvas.endCanvasElement(name, text))
        return;
    if (name == u"output")
        m_canvas.inOutput = false;
    else
        m_canvas.addCanvasExtra(name, text);
}
