/*
 * Turns canvases, packages and destinations into lists of labelled rows and cards, and builds the
 * titles and counter lines around them. Rows appear in the order they are pushed: fixed fields,
 * then extras, then the file where there is one. Extra values pass through colorFromHex(), so a
 * value such as "#FF8000" carries its colour along with its text. Nothing is kept between calls.
 */
#include "betatools/VraxBrowserDetail.h"

#include <QCoreApplication>

namespace VraxBrowserDetail {

namespace {

QString tr(const char* text)
{
    // Where no translation is found under this context, the English text itself comes back.
    return QCoreApplication::translate("VraxBrowserDetail", text);
}

/// Plain decimal digits, no grouping, in every locale.
QString count(std::size_t n)
{
    return QString::number(qulonglong(n));
}

bool isBlank(QChar c)
{
    // Tabs and Unicode space separators, the no-break space among them, but not line breaks: a
    // value that ends in one is not taken for a colour.
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

// Takes ASCII digits and letters only and gives -1 for the rest, full-width digits included.
int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

/// Base 16 with at most one leading sign; "-" only before a zero.
std::optional<std::uint32_t> unsignedHex(QStringView digits)
{
    bool negative = false;
    if (!digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-')) {
        negative = digits.front() == u'-';
        digits = digits.mid(1);
    }
    if (digits.isEmpty())
        return std::nullopt;
    std::uint32_t n = 0;
    for (QChar c : digits) {
        const int d = hexDigit(c);
        if (d < 0)
            return std::nullopt;
        n = (n << 4) | std::uint32_t(d); // at most 8 digits: never overflows
    }
    // "-00000" passes as 0, "-00001" does not.
    if (negative && n != 0)
        return std::nullopt;
    return n;
}

// The plain row with no flags set; callers that need one, such as `code`, set it on the result.
VraxDetailRow labelled(const QString& label, const QString& value)
{
    return VraxDetailRow{VraxDetailRow::Kind::labelled, label, value, false, false, false, std::nullopt};
}

/// A file path or URL: small monospaced, secondary, selectable.
VraxDetailRow pathRow(const QString& label, const QString& value)
{
    return VraxDetailRow{VraxDetailRow::Kind::labelled, label, value, true, true, true, std::nullopt};
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("\u2014") : text;
}

void appendExtras(std::vector<VraxDetailRow>& rows, const VraxExtras& extras)
{
    for (const auto& [key, value] : extras)
        rows.push_back(extraRow(key, value));
}

// Upper-cases a letter at the start or after something that is neither letter nor digit, and
// lower-cases the others: "PHOTO-lab 2UP" becomes "Photo-Lab 2up".
QString capitalised(const QString& text)
{
    QString out = text.toLower();
    bool start = true;
    for (QChar& c : out) {
        if (start && c.isLetter())
            c = c.toUpper();
        start = !c.isLetterOrNumber();
    }
    return out;
}

} // namespace

std::optional<VraxColor> colorFromHex(QStringView text)
{
    while (!text.isEmpty() && isBlank(text.front()))
        text = text.mid(1);
    while (!text.isEmpty() && isBlank(text.back()))
        text.chop(1);
    if (!text.startsWith(u'#'))
        return std::nullopt;
    const QStringView rest = text.mid(1);
    // A sign counts towards the length, so "#+12345" has six characters here and is read as
    // 0x012345. The limit of eight is also what keeps unsignedHex() within 32 bits.
    if (rest.size() != 6 && rest.size() != 8)
        return std::nullopt;
    const auto n = unsignedHex(rest);
    if (!n)
        return std::nullopt;
    // Cuts one byte out of the number and scales it to 0...1. For "#FF8000" the shifts 16, 8 and 0
    // give 255, 128 and 0, so about 1.0, 0.502 and 0.0.
    const auto byte = [v = *n](int shift) { return double((v >> shift) & 0xFF) / 255.0; };
    if (rest.size() == 6)
        return VraxColor::sRGB(byte(16), byte(8), byte(0), 1.0);
    // With eight digits the alpha comes last, in the lowest byte: "#FF800080" has an alpha of 128
    // / 255, about 0.502.
    return VraxColor::sRGB(byte(24), byte(16), byte(8), byte(0));
}

VraxDetailRow extraRow(const QString& key, const QString& value)
{
    // The text is shown unchanged whether or not it is a colour; the colour is only added to it.
    return VraxDetailRow{VraxDetailRow::Kind::extra, key, value, false, false, true, colorFromHex(value)};
}

std::vector<VraxDetailRow> canvasSummaryRows(const VraxCanvas& canvas)
{
    std::vector<VraxDetailRow> rows{
        labelled(tr("Name"), canvas.name),
        labelled(tr("What to print"), orDash(canvas.whatToPrint)),
        labelled(tr("Photo effect"), orDash(canvas.photoEffect)),
    };
    appendExtras(rows, canvas.extras);
    // The id serves as the file path here, as it does for packages.
    rows.push_back(pathRow(tr("File"), canvas.id));
    return rows;
}

std::vector<VraxDetailRow> canvasDisclosureRows(const VraxCanvas& canvas)
{
    std::vector<VraxDetailRow> rows{
        pathRow(tr("Canvas XML"), canvas.canvasURL.value_or(QStringLiteral("(no url attribute)"))),
        labelled(tr("What to print"), orDash(canvas.whatToPrint)),
        labelled(tr("Photo effect"), orDash(canvas.photoEffect)),
    };
    appendExtras(rows, canvas.extras);
    return rows;
}

QStringList priceTierLines(const std::vector<VraxPackagePrice>& prices)
{
    QStringList lines;
    for (const VraxPackagePrice& tier : prices)
        lines << QStringLiteral("\u2265 %1: %2").arg(QString::number(tier.startQuantity), tier.amount);
    return lines;
}

std::vector<VraxDetailRow> packageMetadataRows(const VraxPackage& package)
{
    std::vector<VraxDetailRow> rows{labelled(tr("Name"), package.name)};
    // Unlike the canvas fields, an unset code or price leaves no row at all. A flat price and
    // tiers can both be shown.
    if (package.plucode)
        rows.push_back(labelled(tr("PLU code"), *package.plucode));
    if (package.flatPrice)
        rows.push_back(labelled(tr("Price"), *package.flatPrice));
    if (!package.prices.empty()) {
        // All tiers share one row, a line for each.
        VraxDetailRow tiers = labelled(tr("Price tiers"), priceTierLines(package.prices).join(QLatin1Char('\n')));
        tiers.code = true;
        rows.push_back(tiers);
    }
    appendExtras(rows, package.extras);
    rows.push_back(pathRow(tr("File"), package.id));
    return rows;
}

VraxDestinationCard destinationCard(const VraxCanvasDestination& destination, VraxBrowserKind browser)
{
    // Decides which fields count: queue and copies are shown for printers only, the path for other
    // kinds only.
    const bool printer = destination.kind == VraxCanvasDestination::Kind::printer;
    VraxDestinationCard card;
    card.title = capitalised(toRaw(destination.kind));
    card.symbol = printer ? QStringLiteral("printer") : QStringLiteral("folder");
    const auto add = [&card](const char* label, const std::optional<QString>& value) {
        if (value)
            card.fields.push_back(labelled(tr(label), *value));
    };
    if (printer) {
        add("Queue", destination.queue);
    } else if (destination.filepath) {
        // Built by hand because `add` makes plain rows only and the path needs two flags set.
        VraxDetailRow path = labelled(tr("Path"), *destination.filepath);
        path.code = true;
        path.selectable = true;
        card.fields.push_back(path);
    }
    add("Model", destination.model);
    add("Paper", destination.papersize);
    add("Gravity", destination.gravity);
    if (printer && destination.copies)
        add("Copies", QString::number(*destination.copies));
    // The canvas browser shows colours among the extras; in the package browser the same values
    // are plain labelled text.
    for (const auto& [key, value] : destination.extras)
        card.extras.push_back(browser == VraxBrowserKind::canvas ? extraRow(key, value) : labelled(key, value));
    return card;
}

QString templatesTitle(std::size_t n)
{
    return tr("Templates (%1)").arg(count(n));
}

QString destinationsTitle(std::size_t n)
{
    return tr("Destinations (%1)").arg(count(n));
}

QString layoutTemplatesTitle(std::size_t n)
{
    return tr("Layout templates (%1)").arg(count(n));
}

QString embeddedCanvasesTitle(std::size_t n)
{
    return tr("Embedded canvases (%1)").arg(count(n));
}

QString counterLine(VraxBrowserKind kind, std::size_t n)
{
    // Zero takes the plural: "0 canvases loaded". Each form is a whole sentence for translation,
    // so its word order can change with the language.
    const bool one = n == 1;
    if (kind == VraxBrowserKind::canvas)
        return (one ? tr("%1 canvas loaded") : tr("%1 canvases loaded")).arg(count(n));
    return (one ? tr("%1 package loaded") : tr("%1 packages loaded")).arg(count(n));
}

} // namespace VraxBrowserDetail
