/*
 * Builds a template from XML events in one pass. Each parse entry point hands this object to the
 * reader, whose events arrive through startElement, characters and endElement. A layer's opening
 * tag resets the shared set of current values, its child elements fill them in, and its closing
 * tag turns them into one typed layer record. Attributes are known at a start tag but text only at
 * the end tag, so some values wait in pending members in between. Alongside the layers, the byte
 * or character offsets reported by the reader are kept as spans, one for each layer element.
 */
#include "templates/VraxTemplateParser.h"

#include "templates/VraxValueText.h"
#include "templates/VraxXmlEvents.h"

namespace {

// Used when a layer names no size or one that is not above zero.
constexpr double kDefaultFontSize = 16;
const QString kDefaultFontName = QStringLiteral("Helvetica");
const QString kDefaultAlignment = QStringLiteral("left");

} // namespace

std::expected<VraxTemplate, VraxTemplateParser::VraxParseError> VraxTemplateParser::parse(const QString& path)
{
    return result(VraxXmlEvents::readFile(path, *this, VraxXmlReadError::Document::templateFile));
}

std::expected<VraxTemplate, VraxTemplateParser::VraxParseError> VraxTemplateParser::parseData(
    const QByteArray& document)
{
    return result(VraxXmlEvents::readData(document, *this, VraxXmlReadError::Document::templateFile));
}

std::expected<VraxTemplate, VraxTemplateParser::VraxParseError> VraxTemplateParser::parseText(const QString& text)
{
    return result(VraxXmlEvents::readText(text, *this, VraxXmlReadError::Document::templateFile));
}

std::expected<VraxTemplate, VraxTemplateParser::VraxParseError> VraxTemplateParser::result(
    std::expected<void, VraxParseError> outcome)
{
    // A failed read drops the layers gathered before the error; no partial template is returned.
    if (!outcome)
        return std::unexpected(outcome.error());
    return VraxTemplate{m_size, std::move(m_layers)}; // a reader reads one document
}

void VraxTemplateParser::startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64 offset)
{
    using namespace VraxValueText;
    // Text is gathered from the latest start tag on. The buffer is not emptied at an end tag, so a
    // closing layer still finds its last child's text there, but it does not use it.
    m_currentText.clear();
    m_currentTextPreserved = attributes.value(QLatin1String("xml:space")) == u"preserve";

    if (name == u"layout") {
        // A missing or unreadable size leaves m_size as it was.
        if (attributes.hasAttribute(QLatin1String("size"))) {
            // Kept as written, however large: the renderer refuses an oversized canvas and says so.
            if (const auto s = canvasSize(attributes.value(QLatin1String("size"))))
                m_size = *s;
        }
    } else if (name == u"layer") {
        // No type is kept apart from an empty one; neither yields a layer, as assembleLayer needs
        // a known kind.
        m_currentLayerType = attributes.hasAttribute(QLatin1String("type"))
            ? std::optional<QString>(attributes.value(QLatin1String("type")).toString())
            : std::nullopt;
        m_currentLayerFrame = rect(attributes.value(QLatin1String("frame"))).value_or(QRectF());
        m_currentLayerZindex = integer(attributes.value(QLatin1String("zindex"))).value_or(0);
        // These members are shared by successive layers, so each must be reset here. One left out
        // would carry over, for example giving a layer without a key the key of the layer before
        // it. A new per-layer member needs its reset in this list too.
        m_currentFilepath.reset();
        m_currentKey.reset();
        m_currentString.reset();
        m_currentFontName.reset();
        m_currentTextAlignment.reset();
        m_currentPrefixString.reset();
        m_currentFontSize = 0;
        m_currentRotation = 0;
        m_currentColor.reset();
        m_currentGravity = VraxGravity::fill;
        m_currentHasMovableFrame = false;
        m_currentHasReplaceableContent = false;
        m_currentHideExtension = false;
        m_currentHideImageNumber = false;
        m_currentExcludeFromPrintToFile = false;
        m_currentExcludeFromPrintToPrinter = false;
        m_currentAutorotate = false;
        m_currentTextOpacity = 1;
        m_currentShadow.reset();
        m_currentBorder.reset();
        m_currentBackground.reset();
        // The index is taken before the span is added, so it is the new span's own: with two spans
        // present it is 2. Indexes are stored because adding to m_spans may move its elements.
        m_openSpans.push_back(m_spans.size());
        // Start and end begin equal and the kind is unset; the closing tag fills in both.
        m_spans.push_back(VraxLayerSpan{offset, offset, std::nullopt});
    } else if (name == u"font") {
        // An unreadable size leaves the 0 set by the layer's start tag, which later becomes the
        // default.
        if (const auto s = number(attributes.value(QLatin1String("size"))))
            m_currentFontSize = *s;
    } else if (name == u"shadow") {
        // Held until the end tag, where the element's text says whether the shadow is on. All
        // three are set at each shadow tag, so nothing carries over from an earlier shadow.
        m_pendingShadowBlur = number(attributes.value(QLatin1String("blur"))).value_or(0);
        m_pendingShadowColor = color(attributes.value(QLatin1String("color")));
        m_pendingShadowOffset = size(attributes.value(QLatin1String("offset"))).value_or(QSizeF(0, 0));
    } else if (name == u"border") {
        // A missing attribute is read as "no", so clipping has to be asked for.
        m_pendingBorderClipsContent = isYes(attributes.hasAttribute(QLatin1String("clipsContent"))
                ? attributes.value(QLatin1String("clipsContent"))
                : u"no");
        m_pendingBorderColor = color(attributes.value(QLatin1String("color")));
        m_pendingBorderWidth = number(attributes.value(QLatin1String("width"))).value_or(0);
    } else if (name == u"background") {
        m_pendingBackgroundColor = color(attributes.value(QLatin1String("color")));
    }
}

void VraxTemplateParser::characters(QStringView text)
{
    // Appended, not assigned, so that text delivered in several pieces is complete by the end tag.
    m_currentText.append(text);
}

void VraxTemplateParser::endElement(QStringView name, qint64 offset)
{
    using namespace VraxValueText;
    // Trimming lets a file be indented freely, while a prefix such as "No. " can keep its final
    // blank by asking for preserved space.
    const QString text = m_currentTextPreserved ? m_currentText : VraxValueText::trimmed(m_currentText).toString();

    // Elements are matched by name alone, and a repeated one replaces the earlier value, so the
    // last in a layer wins.
    if (name == u"filepath") {
        m_currentFilepath = text;
    } else if (name == u"key") {
        m_currentKey = text;
    } else if (name == u"string") {
        m_currentString = text;
    } else if (name == u"font") {
        // The font's name is its text; its size was taken from the attribute at the start tag.
        m_currentFontName = text;
    } else if (name == u"color") {
        m_currentColor = color(text);
    } else if (name == u"gravity") {
        m_currentGravity = vraxGravity(text);
    } else if (name == u"hasMovableFrame") {
        m_currentHasMovableFrame = isYes(text);
    } else if (name == u"hasReplaceableContent") {
        m_currentHasReplaceableContent = isYes(text);
    } else if (name == u"hideExtension") {
        m_currentHideExtension = isYes(text);
    } else if (name == u"hideImageNumber") {
        m_currentHideImageNumber = isYes(text);
    } else if (name == u"excludeFromPrintToFile") {
        m_currentExcludeFromPrintToFile = isYes(text);
    } else if (name == u"excludeFromPrintToPrinter") {
        m_currentExcludeFromPrintToPrinter = isYes(text);
    } else if (name == u"autorotate") {
        m_currentAutorotate = isYes(text);
    } else if (name == u"textAlignment") {
        m_currentTextAlignment = text;
    } else if (name == u"prefixString") {
        m_currentPrefixString = text;
    } else if (name == u"rotation") {
        m_currentRotation = number(text).value_or(0);
    } else if (name == u"textOpacity") {
        // An unreadable opacity becomes 1, the same value a layer without this element has.
        m_currentTextOpacity = number(text).value_or(1);
    } else if (name == u"shadow") {
        // The record is made even when the text says no: a shadow with blur 3 that is switched off
        // keeps its 3 and a false flag, whereas a layer without the element has no record at all.
        m_currentShadow = VraxShadowAttrs{isYes(text), m_pendingShadowBlur,
            m_pendingShadowColor.value_or(VraxColor::opaqueBlack()), m_pendingShadowOffset};
    } else if (name == u"border") {
        m_currentBorder = VraxBorderAttrs{isYes(text), m_pendingBorderClipsContent,
            m_pendingBorderColor.value_or(VraxColor::opaqueBlack()), m_pendingBorderWidth};
    } else if (name == u"background") {
        m_currentBackground
            = VraxBackgroundAttrs{isYes(text), m_pendingBackgroundColor.value_or(VraxColor::opaqueWhite())};
    } else if (name == u"layer") {
        // This has to happen before another layer's start tag resets the values. Layers are
        // therefore added in the order of their closing tags.
        assembleLayer();
        // Taking the last index from an empty stack would be undefined, hence the test.
        if (!m_openSpans.empty()) {
            VraxLayerSpan& span = m_spans[m_openSpans.back()];
            m_openSpans.pop_back();
            span.endTagEnd = offset;
            // The type is tested as in assembleLayer, so a span left without a kind marks an
            // element that added no layer. With three layers, the middle one of an unknown type,
            // there are three spans but two layers; the two lists must not be matched by index
            // alone.
            if (m_currentLayerType)
                span.kind = fromRaw<VraxLayer::Kind>(*m_currentLayerType);
        }
    }
}

void VraxTemplateParser::assembleLayer()
{
    if (!m_currentLayerType)
        return;
    const auto kind = fromRaw<VraxLayer::Kind>(*m_currentLayerType);
    // An unknown type is skipped without an error, so the rest of the template still loads.
    if (!kind)
        return;
    const QRectF frame = m_currentLayerFrame;
    const std::int64_t z = m_currentLayerZindex;
    // Zero, negative and NaN sizes all fail this comparison and become 16; 12 stays 12.
    const double fontSize = m_currentFontSize > 0 ? m_currentFontSize : kDefaultFontSize;
    // From here on an absent text and an empty one look the same.
    const auto orEmpty = [](const std::optional<QString>& s) { return s.value_or(QString()); };

    switch (*kind) {
    case VraxLayer::Kind::graphic:
        m_layers.emplace_back(VraxGraphicLayer{frame, z, orEmpty(m_currentFilepath), m_currentGravity,
            m_currentHasMovableFrame, m_currentHasReplaceableContent});
        break;
    case VraxLayer::Kind::image:
        // Key comes before file path here, but after it in the node layer below. Both are texts,
        // so swapping them would compile unnoticed.
        m_layers.emplace_back(VraxImageLayer{frame, z, orEmpty(m_currentKey), orEmpty(m_currentFilepath)});
        break;
    case VraxLayer::Kind::textbox:
        // Values are matched by position, and neighbouring flags have the same type, so a change
        // in the record's field order has to be repeated here by hand. An absent shadow, border or
        // background is passed on as absent, not as a default.
        m_layers.emplace_back(
            VraxTextboxLayer{frame, z, orEmpty(m_currentString), m_currentFontName.value_or(kDefaultFontName), fontSize,
                m_currentColor.value_or(VraxColor::opaqueBlack()), m_currentTextAlignment.value_or(kDefaultAlignment),
                m_currentTextOpacity, m_currentRotation, m_currentAutorotate, m_currentExcludeFromPrintToFile,
                m_currentExcludeFromPrintToPrinter, m_currentHasMovableFrame, m_currentHasReplaceableContent,
                m_currentShadow, m_currentBorder, m_currentBackground});
        break;
    case VraxLayer::Kind::node:
        m_layers.emplace_back(VraxNodeLayer{frame, z, orEmpty(m_currentFilepath), orEmpty(m_currentKey)});
        break;
    case VraxLayer::Kind::stamp:
        // The movable and replaceable flags are read for any layer but not passed on for a stamp;
        // its hide flags take effect later, when the file name is resolved.
        m_layers.emplace_back(VraxStampLayer{frame, z, orEmpty(m_currentKey), orEmpty(m_currentString),
            orEmpty(m_currentPrefixString), m_currentHideExtension, m_currentHideImageNumber,
            m_currentFontName.value_or(kDefaultFontName), fontSize, m_currentColor.value_or(VraxColor::opaqueBlack()),
            m_currentTextAlignment.value_or(kDefaultAlignment), m_currentTextOpacity, m_currentRotation,
            m_currentAutorotate, m_currentExcludeFromPrintToFile, m_currentExcludeFromPrintToPrinter, m_currentShadow,
            m_currentBorder, m_currentBackground});
        break;
    }
}
