/*
 * Builds a VraxCanvas from a stream of XML tags. A start tag empties the text buffer and may open
 * a section, character data fills the buffer, and an end tag trims it and stores it. Each end tag
 * must go to endElement first: while a destination is open it is used up there, otherwise its text
 * comes back for the caller to offer to endCanvasElement and addCanvasExtra. The section flags
 * steer this routing, and inOutput is set here but left to the caller to clear. takeCanvas then
 * hands over what was gathered.
 */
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

// Names kept out of the extras even when endCanvasElement returns false for them, as it does for a
// "filepath" outside a template or for "layout".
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
    m_currentText.clear();
    if (name == u"output") {
        inOutput = true;
        // The first non-empty name stays: a later output element does not rename the canvas.
        if (canvas.name.isEmpty() && attributes.hasAttribute(QLatin1String("name")))
            canvas.name = attributes.value(QLatin1String("name")).toString();
        if (!canvas.canvasURL && attributes.hasAttribute(QLatin1String("url")))
            canvas.canvasURL = attributes.value(QLatin1String("url")).toString();
    } else if (name == u"template") {
        inTemplate = true;
        m_templateRole = attributes.value(QLatin1String("id")).toString();
        // Without this a template that has no file path would inherit the one before it.
        m_templateFilepath.clear();
    } else if (name == u"destination") {
        inDestination = true;
        // A missing type leaves the kind empty, and endInDestination then falls back to filepath.
        m_destinationKind = attributes.hasAttribute(QLatin1String("type"))
            ? fromRaw<VraxCanvasDestination::Kind>(attributes.value(QLatin1String("type")))
            : std::nullopt;
        m_destination = VraxCanvasDestination{};
    }
}

std::optional<QString> VraxCanvasCollector::endElement(QStringView name)
{
    QString text = VraxValueText::trimmed(m_currentText).toString();
    if (!inDestination)
        return text;
    // The text was copied out above, so the buffer can be emptied. A wrapper closing after its
    // child then sees no text and adds no extra of its own.
    endInDestination(name, text);
    m_currentText.clear();
    return std::nullopt;
}

void VraxCanvasCollector::endInDestination(QStringView name, const QString& text)
{
    VraxCanvasDestination& d = m_destination;
    if (name == u"queue") {
        d.queue = text;
    } else if (name == u"model") {
        d.model = text;
    } else if (name == u"papersize") {
        d.papersize = text;
    } else if (name == u"gravity") {
        d.gravity = text;
    } else if (name == u"copies") {
        d.copies = VraxValueText::integer(text);
    } else if (name == u"filepath") {
        // A destination can stand inside a template; a path found there goes to the template, not
        // to the destination.
        if (inTemplate)
            m_templateFilepath = text;
        else
            d.filepath = text;
    } else if (name == u"destination") {
        // The closing tag completes the record: it gets a fresh id and is copied into the canvas.
        // Clearing inDestination sends the following end tags back to the caller.
        d.id = QUuid::createUuid();
        d.kind = m_destinationKind.value_or(VraxCanvasDestination::Kind::filepath);
        canvas.destinations.push_back(d);
        inDestination = false;
        m_destinationKind.reset();
    } else if (!isKnownDestinationKey(name) && !text.isEmpty()) {
        // Repeated names are kept as separate entries in document order.
        d.extras.emplace_back(name.toString(), text);
    }
}

bool VraxCanvasCollector::endCanvasElement(QStringView name, const QString& text)
{
    if (name == u"filepath" && inTemplate) {
        m_templateFilepath = text;
    } else if (name == u"template") {
        // A template with neither id nor path is dropped; one with only a path is kept as
        // "(unnamed)".
        if (!m_templateRole.isEmpty() || !m_templateFilepath.isEmpty())
            canvas.templates.push_back(VraxCanvasTemplate{QUuid::createUuid(),
                m_templateRole.isEmpty() ? QStringLiteral("(unnamed)") : m_templateRole, m_templateFilepath});
        inTemplate = false;
    } else if (name == u"whattoprint") {
        canvas.whatToPrint = text;
    } else if (name == u"photoEffect") {
        canvas.photoEffect = text;
    } else {
        return false;
    }
    return true;
}

bool VraxCanvasCollector::addCanvasExtra(QStringView name, const QString& text)
{
    if (!inOutput || isCanvasHandledKey(name) || text.isEmpty())
        return false;
    canvas.extras.emplace_back(name.toString(), text);
    return true;
}

VraxCanvas VraxCanvasCollector::takeCanvas(const QString& id, const QString& fallbackName)
{
    // Only the canvas is reset. The section flags and the text buffer keep their state.
    VraxCanvas taken = std::exchange(canvas, VraxCanvas{});
    taken.id = id;
    if (taken.name.isEmpty())
        taken.name = fallbackName;
    return taken;
}
