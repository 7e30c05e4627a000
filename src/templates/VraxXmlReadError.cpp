/*
 * Words a failed XML read for display: a parser failure reads the same for every kind of document,
 * a failed open names the kind.
 */
#include "templates/VraxXmlReadError.h"

QString VraxXmlReadError::message() const
{
    if (kind == Kind::parserFailed)
        return QStringLiteral("XML parse failed: ") + parserError.value_or(QStringLiteral("unknown"));
    switch (document) {
    case Document::templateFile: return QStringLiteral("Could not open XML file");
    case Document::canvasFile: return QStringLiteral("Could not open canvas XML");
    case Document::packageFile: return QStringLiteral("Could not open package XML");
    }
    return {};
}
