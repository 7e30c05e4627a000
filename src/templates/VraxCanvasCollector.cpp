#include "templates/VraxCanvasCollector.h"

#include "templates/VraxValueText.h"

namespace {

bool isKnownDestinationKey(QStringView name)
{
    for (const char16_t* key : {u"queue", u"model", u"papersize", u"gravity", u"copies", u"filepath"})
        if (name == key)
            return true;
    return false;
}

bool isCanvasHandledKey(QStringView name)
{
    for (const char16_t* key :
        {u"output", u"template", u"destination", u"layout", u"whattoprint", u"photoEffect", u"filepath"})
        if (name == key)
            return true;
    return false;
}

} // namespace

void VraxCanvasCollector::startElement(QStringView name, const QXmlStreamAttributes& attributes)
{
    if (name == u"output") {
        inOutput = true;
        if (canvasName.isEmpty() && attributes.hasAttribute(QLatin1String("name")))
            canvasName = attributes.value(QLatin1String("name")).toString();
        if (!canvasURLAttr && attributes.hasAttribute(QLatin1String("url")))
            canvasURLAttr = attributes.value(QLatin1String("url")).toString();
    } else if (name == u"template") {
        inTemplate = true;
        m_currentTemplateRole = attributes.value(QLatin1String("id")).toString();
        m_currentTemplateFilepath.clear();
    } else if (name == u"destination") {
        inDestination = true;
        m_currentDestKind = fromRaw<VraxCanvasDestination::Kind>(attributes.value(QLatin1String("type")));
        if (!attributes.hasAttribute(QLatin1String("type")))
            m_currentDestKind.reset();
        m_currentDestQueue.reset();
        m_currentDestModel.reset();
        m_currentDestPaper.reset();
        m_currentDestGravity.reset();
        m_currentDestCopies.reset();
        m_currentDestFilepath.reset();
        m_currentDestExtras.clear();
    }
}

void VraxCanvasCollector::endInDestination(QStringView name, const QString& text)
{
    if (name == u"queue") {
        m_currentDestQueue = text;
    } else if (name == u"model") {
        m_currentDestModel = text;
    } else if (name == u"papersize") {
        m_currentDestPaper = text;
    } else if (name == u"gravity") {
        m_currentDestGravity = text;
    } else if (name == u"copies") {
        m_currentDestCopies = VraxValueText::integer(text);
    } else if (name == u"filepath") {
        if (inTemplate)
            m_currentTemplateFilepath = text;
        else
            m_currentDestFilepath = text;
    } else if (name == u"destination") {
        destinations.push_back(VraxCanvasDestination{QUuid::createUuid(),
            m_currentDestKind.value_or(VraxCanvasDestination::Kind::filepath), m_currentDestQueue, m_currentDestModel,
            m_currentDestPaper, m_currentDestGravity, m_currentDestCopies, m_currentDestFilepath,
            m_currentDestExtras});
        inDestination = false;
        m_currentDestKind.reset();
    } else if (!isKnownDestinationKey(name) && !text.isEmpty()) {
        m_currentDestExtras.emplace_back(name.toString(), text);
    }
}

bool VraxCanvasCollector::endCanvasElement(QStringView name, const QString& text)
{
    if (name == u"filepath" && inTemplate) {
        m_currentTemplateFilepath = text;
    } else if (name == u"template") {
        if (!m_currentTemplateRole.isEmpty() || !m_currentTemplateFilepath.isEmpty())
            templates.push_back(VraxCanvasTemplate{QUuid::createUuid(),
                m_currentTemplateRole.isEmpty() ? QStringLiteral("(unnamed)") : m_currentTemplateRole,
                m_currentTemplateFilepath});
        inTemplate = false;
    } else if (name == u"whattoprint") {
        whatToPrint = text;
    } else if (name == u"photoEffect") {
        photoEffect = text;
    } else {
        return false;
    }
    return true;
}

bool VraxCanvasCollector::addCanvasExtra(QStringView name, const QString& text)
{
    if (!inOutput || isCanvasHandledKey(name) || text.isEmpty())
        return false;
    canvasExtras.emplace_back(name.toString(), text);
    return true;
}

VraxCanvas VraxCanvasCollector::takeCanvas(const QString& id, const QString& name)
{
    VraxCanvas canvas{id, name, canvasURLAttr, std::move(templates), whatToPrint, photoEffect,
        std::move(destinations), std::move(canvasExtras)};
    canvasName.clear();
    canvasURLAttr.reset();
    whatToPrint.clear();
    photoEffect.clear();
    templates.clear();
    destinations.clear();
    canvasExtras.clear();
    return canvas;
}
