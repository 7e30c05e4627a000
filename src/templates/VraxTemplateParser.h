#pragma once

#include "templates/VraxTemplate.h"
#include "templates/VraxXmlReadError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <expected>
#include <optional>
#include <vector>

/// Where one `layer` element stands in the text that was read: the serializer
/// checks its own counting of layer blocks against these before it edits.
struct VraxLayerSpan {
    qint64 startTagEnd = 0; ///< just past the start tag
    qint64 endTagEnd = 0; ///< just past the end tag (equal to startTagEnd for `<layer/>`)
    std::optional<VraxLayer::Kind> kind; ///< none when the reader left the layer out
};

/// Reads one VRAX template file into a VraxTemplate in a single streaming
/// pass. Lenient: only a file that cannot be opened or is not well-formed XML
/// fails; every missing or unreadable value takes its default. One reader
/// reads one document; make a new one for each.
///
/// An element's text is its character data with white space trimmed from both
/// ends, unless the element carries xml:space="preserve" (the serializer marks
/// texts that begin or end with blanks that way, so they survive a re-read).
class VraxTemplateParser {
public:
    using VraxParseError = VraxXmlReadError;

    VraxTemplateParser() = default;

    /// The template in the file at `path`.
    std::expected<VraxTemplate, VraxParseError> parse(const QString& path);
    /// The template in a document already in memory (bytes in any declared encoding).
    std::expected<VraxTemplate, VraxParseError> parseData(const QByteArray& document);
    /// The template in a decoded text; layerSpans() then count in its units.
    std::expected<VraxTemplate, VraxParseError> parseText(const QString& text);

    /// Every layer element met, in the order of their start tags.
    const std::vector<VraxLayerSpan>& layerSpans() const { return m_spans; }

    // Called by the XML event loop.
    void startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64 offset);
    void characters(QStringView text);
    void endElement(QStringView name, qint64 offset);

private:
    std::expected<VraxTemplate, VraxParseError> result(std::expected<void, VraxParseError> outcome);
    void assembleLayer();

    QSizeF m_size{0, 0};
    std::vector<VraxLayer> m_layers;

    std::optional<QString> m_currentLayerType;
    QRectF m_currentLayerFrame;
    std::int64_t m_currentLayerZindex = 0;
    std::optional<QString> m_currentFilepath;
    std::optional<QString> m_currentKey;
    std::optional<QString> m_currentString;
    std::optional<QString> m_currentFontName;
    double m_currentFontSize = 0;
    std::optional<VraxColor> m_currentColor;
    VraxGravity m_currentGravity = VraxGravity::fill;
    bool m_currentHasMovableFrame = false;
    bool m_currentHasReplaceableContent = false;
    std::optional<QString> m_currentTextAlignment;
    bool m_currentHideExtension = false;
    bool m_currentHideImageNumber = false;
    std::optional<QString> m_currentPrefixString;
    bool m_currentExcludeFromPrintToFile = false;
    bool m_currentExcludeFromPrintToPrinter = false;
    double m_currentRotation = 0;
    bool m_currentAutorotate = false;
    double m_currentTextOpacity = 1;
    double m_pendingShadowBlur = 0;
    std::optional<VraxColor> m_pendingShadowColor;
    QSizeF m_pendingShadowOffset{0, 0};
    std::optional<VraxShadowAttrs> m_currentShadow;
    bool m_pendingBorderClipsContent = false;
    std::optional<VraxColor> m_pendingBorderColor;
    double m_pendingBorderWidth = 0;
    std::optional<VraxBorderAttrs> m_currentBorder;
    std::optional<VraxColor> m_pendingBackgroundColor;
    std::optional<VraxBackgroundAttrs> m_currentBackground;
    QString m_currentText;
    bool m_currentTextPreserved = false;

    std::vector<VraxLayerSpan> m_spans;
    std::vector<std::size_t> m_openSpans; // layer elements whose end tag has not come yet
};
