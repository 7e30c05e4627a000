#pragma once

#include "templates/VraxCanvas.h"

#include <QStringView>
#include <QXmlStreamAttributes>

/// The canvas rules that the canvas and package readers share: the output,
/// template and destination sections and what their elements set. The state
/// is the reader's; the readers decide when the rules apply.
class VraxCanvasCollector {
public:
    /// Start tags of "output", "template" and "destination".
    void startElement(QStringView name, const QXmlStreamAttributes& attributes);
    /// Every end tag while a destination is open.
    void endInDestination(QStringView name, const QString& text);
    /// The end tags of a template's file path, "template", "whattoprint" and
    /// "photoEffect"; false for any other.
    bool endCanvasElement(QStringView name, const QString& text);
    /// Keeps an unknown element of the open output section as a canvas extra.
    /// False when the element is not one (no output open, a handled name, no text).
    bool addCanvasExtra(QStringView name, const QString& text);
    /// The canvas collected so far, its values reset for the next output.
    VraxCanvas takeCanvas(const QString& id, const QString& name);

    QString canvasName;
    std::optional<QString> canvasURLAttr;
    QString whatToPrint;
    QString photoEffect;
    std::vector<VraxCanvasTemplate> templates;
    std::vector<VraxCanvasDestination> destinations;
    VraxExtras canvasExtras;
    bool inOutput = false;
    bool inTemplate = false;
    bool inDestination = false;

private:
    QString m_currentTemplateRole;
    QString m_currentTemplateFilepath;
    std::optional<VraxCanvasDestination::Kind> m_currentDestKind;
    std::optional<QString> m_currentDestQueue;
    std::optional<QString> m_currentDestModel;
    std::optional<QString> m_currentDestPaper;
    std::optional<QString> m_currentDestGravity;
    std::optional<std::int64_t> m_currentDestCopies;
    std::optional<QString> m_currentDestFilepath;
    VraxExtras m_currentDestExtras;
};
