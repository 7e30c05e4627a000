/*
 * Builds a package from the events of one XML document. Both parse functions hand this object to
 * the XML reader, which calls back into it while the members collect names, prices, extras and
 * canvases; result() then assembles the package. Element text and canvas values go through
 * m_canvas, which sees each start and end tag before the package rules do. No member is cleared
 * between runs, so a second parse on the same object would add to what the first one collected.
 */
#include "templates/VraxPackageParser.h"

#include "templates/VraxValueText.h"
#include "templates/VraxXmlEvents.h"

#include <QFileInfo>

namespace {

// Keeps structural elements out of the package extras. It matters, for example, for a quantity
// outside a price block, which the price branch in endElement does not take.
bool isPackageHandledKey(QStringView name)
{
    for (const char16_t* key : {u"data", u"package", u"output", u"price", u"quantity"})
        if (name == key)
            return true;
    return false;
}

} // namespace

std::expected<VraxPackage, VraxPackageParser::ParseError> VraxPackageParser::parse(const QString& path)
{
    // Must be set before reading starts, since snapshotCurrentCanvas uses it while events still
    // arrive.
    m_sourcePath = path;
    return result(VraxXmlEvents::readFile(path, *this, VraxXmlReadError::Document::packageFile), path);
}

std::expected<VraxPackage, VraxPackageParser::ParseError> VraxPackageParser::parse(
    const QByteArray& data, const QString& sourcePath)
{
    m_sourcePath = sourcePath;
    return result(VraxXmlEvents::readData(data, *this, VraxXmlReadError::Document::packageFile), sourcePath);
}

std::expected<VraxPackage, VraxPackageParser::ParseError> VraxPackageParser::result(
    std::expected<void, ParseError> outcome, const QString& sourcePath)
{
    // After a read error, whatever was collected up to that point is not returned.
    if (!outcome)
        return std::unexpected(outcome.error());
    // Canvas values met after the last output are dropped.
    return VraxPackage{sourcePath, m_pkgName.isEmpty() ? QFileInfo(sourcePath).completeBaseName() : m_pkgName,
        m_pkgPlucode, m_prices, m_flatPrice, m_packageExtras, m_collectedCanvases};
}

void VraxPackageParser::startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64)
{
    m_canvas.startElement(name, attributes);
    if (name == u"data") {
        if (attributes.hasAttribute(QLatin1String("name")))
            m_pkgName = attributes.value(QLatin1String("name")).toString();
        if (attributes.hasAttribute(QLatin1String("plucode")))
            m_pkgPlucode = attributes.value(QLatin1String("plucode")).toString();
    } else if (name == u"package") {
        m_inPackage = true;
        // The data element has priority: the package's own id and plucode only fill what is still
        // missing, whereas a later data element overwrites earlier values.
        if (m_pkgName.isEmpty() && attributes.hasAttribute(QLatin1String("id")))
            m_pkgName = attributes.value(QLatin1String("id")).toString();
        if (!m_pkgPlucode && attributes.hasAttribute(QLatin1String("plucode")))
            m_pkgPlucode = attributes.value(QLatin1String("plucode")).toString();
    } else if (name == u"price") {
        m_inPriceBlock = true;
        m_priceHadTiers = false;
    } else if (name == u"quantity") {
        if (m_inPriceBlock)
            m_currentPriceStart = VraxValueText::integer(attributes.value(QLatin1String("start"))).value_or(1);
    }
}

void VraxPackageParser::endElement(QStringView name, qint64)
{
    const auto ended = m_canvas.endElement(name);
    if (!ended)
        return;
    const QString& text = *ended;
    // Prices are handled before the canvas rules, and the early returns keep their text away from
    // those. Tiers win over a flat price: a price element holding only "9.99" sets m_flatPrice,
    // but once a quantity inside it has ended, the text of the price element itself is ignored.
    if (m_inPriceBlock) {
        if (name == u"quantity") {
            m_prices.push_back(VraxPackagePrice{m_currentPriceStart, text});
            m_priceHadTiers = true;
            m_canvas.clearText();
            return;
        }
        if (name == u"price") {
            if (!m_priceHadTiers && !text.isEmpty())
                m_flatPrice = text;
            m_inPriceBlock = false;
            m_canvas.clearText();
            return;
        }
    }
    if (m_canvas.endCanvasElement(name, text))
        return;
    if (name == u"output") {
        m_canvas.inOutput = false;
        snapshotCurrentCanvas();
    } else if (name == u"package") {
        // An unknown element becomes a package extra only if the canvas collector declines it
        // first and it lies inside the package but outside an output section.
        m_inPackage = false;
    } else if (!m_canvas.addCanvasExtra(name, text) && m_inPackage && !m_canvas.inOutput && !isPackageHandledKey(name)
        && !text.isEmpty()) {
        m_packageExtras.emplace_back(name.toString(), text);
    }
}

void VraxPackageParser::snapshotCurrentCanvas()
{
    // Runs once for each output element that ends, so canvases keep file order. The second
    // argument is the name to fall back on.
    m_collectedCanvases.push_back(m_canvas.takeCanvas(m_sourcePath, QStringLiteral("(unnamed canvas)")));
}
