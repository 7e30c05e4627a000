#pragma once

#include "templates/VraxCanvas.h"

#include <QStringView>
#include <QXmlStreamAttributes>

#include <optional>

/// The canvas rules that the canvas and package readers share: the element
/// text, the output, template and destination sections and what their
/// elements set. The readers decide when the rules apply and add their own.
class VraxCanvasCollector {
public:
    /// Every start tag: empties the text; opens an output, template or destination.
    void startElement(QStringView name, const QXmlStreamAttributes& attributes);
    void characters(QStringView text) { m_currentText.append(text); }
    /// Every end tag: the element's trimmed text, or none when an open
    /// destination took the tag (the destination rules apply to every end tag).
    std::optional<QString> endElement(QStringView name);
    void clearText() { m_currentText.clear(); }

    /// The end tags of a template's file path, "template", "whattoprint" and
    /// "photoEffect"; false for any other.
    bool endCanvasElement(QStringView name, const QString& text);
    /// Keeps an unknown element of the open output section as a canvas extra;
    /// false when it is not one (no output open, a handled name, no text).
    bool addCanvasExtra(QStringView name, const QString& text);
    /// The canvas collected so far, its values reset for the next output.
    VraxCanvas takeCanvas(const QString& id, const QString& fallbackName);

    /// What has been collected: name, URL, templates, texts, destinations, extras.
    VraxCanvas canvas;
    bool inOutput = false;
    bool inTemplate = false;
    bool inDestination = false;

private:
    void endInDestination(QStringView name, const QString& text);

    QString m_currentText;
    QString m_templateRole;
    QString m_templateFilepath;
    std::optional<VraxCanvasDestination::Kind> m_destinationKind;
    VraxCanvasDestination m_destination{};
};
