#pragma once

#include "betatools/VraxFileBrowser.h"
#include "templates/VraxCanvas.h"
#include "templates/VraxColor.h"
#include "templates/VraxPackage.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <optional>
#include <vector>

/// One row of a browser's detail section: a label and its value, or an
/// element the readers kept as an extra (key and value, with the colour its
/// value names). Values come from files and are shown as written.
struct VraxDetailRow {
    enum class Kind : std::uint8_t { labelled, extra };

    Kind kind = Kind::labelled;
    QString label;
    QString value; ///< may hold several lines (the price tiers)
    bool code = false; ///< the small monospaced font
    bool secondary = false; ///< the secondary colour
    bool selectable = false;
    std::optional<VraxColor> swatch; ///< extras only: the colour of a "#RRGGBB[AA]" value

    friend bool operator==(const VraxDetailRow&, const VraxDetailRow&) = default;
};

/// The card of one destination: its kind's title and symbol, the rows of the
/// fields it has, then its extras.
struct VraxDestinationCard {
    QString title; ///< "Printer" or "Filepath"
    QString symbol; ///< "printer" or "folder"
    std::vector<VraxDetailRow> fields;
    std::vector<VraxDetailRow> extras; ///< extra rows (canvas browser) or plain labelled rows (package browser)
};

/// What the browsers' detail sections show, as data: the widgets only lay it out.
namespace VraxBrowserDetail {

/// "#" and six or eight hexadecimal digits (red, green, blue, then opacity),
/// spaces and tabs around it ignored; none for any other text.
std::optional<VraxColor> colorFromHex(QStringView text);

/// An extra element's row: key and value as written, the value's colour if any.
VraxDetailRow extraRow(const QString& key, const QString& value);

/// The canvas browser's "Canvas" box: Name, What to print, Photo effect, the extras, File.
std::vector<VraxDetailRow> canvasSummaryRows(const VraxCanvas& canvas);
/// The rows above the templates of a canvas embedded in a package: Canvas
/// XML, What to print, Photo effect, the extras.
std::vector<VraxDetailRow> canvasDisclosureRows(const VraxCanvas& canvas);
/// The "Package" box: Name, PLU code, Price, Price tiers, the extras, File.
std::vector<VraxDetailRow> packageMetadataRows(const VraxPackage& package);
/// "≥ <start>: <amount>" per tier, in file order.
QStringList priceTierLines(const std::vector<VraxPackagePrice>& prices);

/// One destination's card; the package browser shows extras without colours.
VraxDestinationCard destinationCard(const VraxCanvasDestination& destination, VraxBrowserKind browser);

/// "Templates (N)", "Destinations (N)", "Layout templates (N)", "Embedded canvases (N)".
QString templatesTitle(std::size_t count);
QString destinationsTitle(std::size_t count);
QString layoutTemplatesTitle(std::size_t count);
QString embeddedCanvasesTitle(std::size_t count);

/// "1 canvas loaded", "3 packages loaded".
QString counterLine(VraxBrowserKind kind, std::size_t count);

} // namespace VraxBrowserDetail
