#pragma once

#include "templates/VraxCanvasCollector.h"
#include "templates/VraxPackage.h"
#include "templates/VraxXmlReadError.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <QXmlStreamAttributes>

#include <expected>

/// Reads one VRAX package file into a VraxPackage; each output section in it
/// is a canvas read by the canvas rules. Lenient like the canvas reader. One
/// reader reads one file.
class VraxPackageParser {
public:
    using ParseError = VraxXmlReadError;

    std::expected<VraxPackage, ParseError> parse(const QString& path);
    /// A document already in memory; `sourcePath` stands for its file.
    std::expected<VraxPackage, ParseError> parse(const QByteArray& data, const QString& sourcePath);

    // Called by the XML event loop.
    void startElement(QStringView name, const QXmlStreamAttributes& attributes, qint64 offset);
    void characters(QStringView text) { m_canvas.characters(text); }
    void endElement(QStringView name, qint64 offset);

private:
    std::expected<VraxPackage, ParseError> result(std::expected<void, ParseError> outcome, const QString& sourcePath);
    void snapshotCurrentCanvas();

    QString m_sourcePath;
    QString m_pkgName;
    std::optional<QString> m_pkgPlucode;
    std::vector<VraxPackagePrice> m_prices;
    std::optional<QString> m_flatPrice;
    VraxExtras m_packageExtras;
    bool m_inPackage = false;
    bool m_inPriceBlock = false;
    bool m_priceHadTiers = false;
    std::int64_t m_currentPriceStart = 1;
    std::vector<VraxCanvas> m_collectedCanvases;
    VraxCanvasCollector m_canvas;
};
