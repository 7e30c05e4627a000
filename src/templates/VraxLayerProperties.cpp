/*
 * Turns a layer, a frame or a paper size into the short texts an inspector displays. Layer texts
 * are chosen by the layer's kind, either by a switch on kind() or by trying as<T>() for one type
 * after another. Frame texts first normalize the rectangle and then go through frameNumber or
 * inches, while paper sizes and font sizes use the truncating wholeNumber. Numbers that cannot be
 * shown become a dash inside those helpers, so the line builders need no checks of their own.
 * Nothing here keeps state between calls or changes the layer.
 */
#include "templates/VraxLayerProperties.h"

#include "templates/VraxWholeNumber.h"

#include <QColor>
#include <QRegularExpression>

#include <cmath>
#include <numbers>

namespace VraxLayerProperties {
namespace {

// Marks an empty text or a number that cannot be written, so that a row does not look blank.
const QString kEmDash = QStringLiteral("\u2014");

QString orDash(const QString& text)
{
    return text.isEmpty() ? kEmDash : text;
}

QString yesNo(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

QString fontText(const QString& name, double size)
{
    return name + QLatin1Char(' ') + wholeNumber(size);
}

} // namespace

QString symbolName(const VraxLayer& layer)
{
    // Without a default case, compilers that check enum switches can warn here when a Kind is
    // added. The return after the switch covers only a value outside the listed ones.
    switch (layer.kind()) {
    case VraxLayer::Kind::graphic: return QStringLiteral("photo.fill");
    case VraxLayer::Kind::image: return QStringLiteral("rectangle.dashed");
    case VraxLayer::Kind::textbox: return QStringLiteral("textformat");
    case VraxLayer::Kind::node: return QStringLiteral("square.stack.3d.up");
    case VraxLayer::Kind::stamp: return QStringLiteral("calendar.badge.clock");
    }
    return {};
}

QString typeLabel(const VraxLayer& layer)
{
    switch (layer.kind()) {
    case VraxLayer::Kind::graphic: return QStringLiteral("Graphic");
    case VraxLayer::Kind::image: return QStringLiteral("Image slot");
    case VraxLayer::Kind::textbox: return QStringLiteral("Textbox");
    case VraxLayer::Kind::node: return QStringLiteral("Node");
    case VraxLayer::Kind::stamp: return QStringLiteral("Stamp");
    }
    return {};
}

QString lastPathComponent(const QString& path)
{
    // Stopping at one character keeps the root: "/" and "///" both give "/", while "a/b//" gives
    // "b".
    QString trimmed = path;
    while (trimmed.size() > 1 && trimmed.endsWith(QLatin1Char('/')))
        trimmed.chop(1);
    const qsizetype slash = trimmed.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || trimmed == QStringLiteral("/"))
        return trimmed;
    return trimmed.mid(slash + 1);
}

// Each kind falls back to a bracketed note when its main text is empty, so the summary is not
// blank for any of the five kinds. A textbox gives its whole string, uncut and with any line
// breaks it holds.
QString shortSummary(const VraxLayer& layer)
{
    if (const auto* graphic = layer.as<VraxGraphicLayer>())
        return graphic->filepath.isEmpty() ? QStringLiteral("(no filepath)") : lastPathComponent(graphic->filepath);
    if (const auto* slot = layer.as<VraxImageLayer>())
        return slot->key.isEmpty() ? QStringLiteral("(no key)") : QStringLiteral("key: ") + slot->key;
    if (const auto* text = layer.as<VraxTextboxLayer>())
        return text->string.isEmpty() ? QStringLiteral("(empty)") : text->string;
    if (const auto* node = layer.as<VraxNodeLayer>())
        return node->filepath.isEmpty() ? QStringLiteral("(no filepath)") : lastPathComponent(node->filepath);
    if (const auto* stamp = layer.as<VraxStampLayer>()) {
        if (stamp->key.isEmpty())
            return QStringLiteral("(stamp)");
        return stamp->stringFormat.isEmpty() ? stamp->key : stamp->key + QLatin1Char(':') + stamp->stringFormat;
    }
    return {};
}

QString gravityLabel(VraxGravity gravity)
{
    return toRaw(gravity);
}

QString wholeNumber(double value)
{
    // Truncating a NaN, an infinity or a value past 2^63 is undefined.
    if (!std::isfinite(value) || value <= -9.223372036854775808e18 || value >= 9.223372036854775808e18)
        return kEmDash;
    return QString::number(static_cast<qint64>(value));
}

QString frameNumber(double value)
{
    // Gives 11 for 10.5 where wholeNumber gives 10. Use this one for frame values, so that the
    // text agrees with the saved number.
    const auto whole = vraxWholeNumber(value);
    return whole ? QString::number(*whole) : kEmDash;
}

QString inches(double points, double dpi)
{
    const double quotient = points / dpi;
    // A dpi of zero gives an infinity or a NaN here, and the dash is returned without an inch
    // mark.
    if (!std::isfinite(quotient))
        return kEmDash;
    // Anchored at the end, the pattern takes the point along only when nothing but zeros follow
    // it: "8.50" becomes "8.5", "10.00" becomes "10", and "8.05" stays. It is static so that the
    // expression is built once.
    static const QRegularExpression trailingZeros(QStringLiteral("\\.?0+$"));
    QString text = QString::asprintf("%.2f", quotient);
    // "%.2f" always has a point, so only decimals can go.
    text.remove(trailingZeros);
    // A tiny negative length such as -0.001 prints as "-0.00" and is cut to "-0", so the sign is
    // dropped here.
    if (text == QStringLiteral("-0"))
        text = QStringLiteral("0");
    return text + QLatin1Char('"');
}

QString aspectRatioString(const QSizeF& paper)
{
    // Written as a negated test so that a NaN side is refused too; a plain <= 0 would let it
    // through.
    if (!(paper.width() > 0) || !(paper.height() > 0))
        return kEmDash;
    const double ratio = paper.width() / paper.height();
    // Two infinite sides pass the test above but divide to a NaN.
    if (!std::isfinite(ratio))
        return kEmDash;
    // A square counts as landscape. The word follows the unrounded ratio, so 2999 × 3000 reads
    // "1.000 (portrait)".
    return QString::asprintf("%.3f (%s)", ratio, ratio >= 1 ? "landscape" : "portrait");
}

QString originLine(const QRectF& frame)
{
    // Normalizing moves the origin to the top-left corner when a side is negative: x = 100 with
    // width -40 shows x as 60, and sizeLine shows the width as 40. The other frame lines do the
    // same, so origin and size describe the same rectangle.
    const QRectF r = frame.normalized();
    return QStringLiteral("x: %1  y: %2 pt").arg(frameNumber(r.x()), frameNumber(r.y()));
}

QString originInchesLine(const QRectF& frame, double dpi)
{
    const QRectF r = frame.normalized();
    return inches(r.x(), dpi) + QStringLiteral(" \u00D7 ") + inches(r.y(), dpi);
}

QString sizeLine(const QRectF& frame)
{
    const QRectF r = frame.normalized();
    return QStringLiteral("%1 \u00D7 %2 pt").arg(frameNumber(r.width()), frameNumber(r.height()));
}

QString sizeInchesLine(const QRectF& frame, double dpi)
{
    const QRectF r = frame.normalized();
    return inches(r.width(), dpi) + QStringLiteral(" \u00D7 ") + inches(r.height(), dpi);
}

QString originalFrameLine(const QRectF& frame)
{
    const QRectF r = frame.normalized();
    return QStringLiteral("orig: %1,%2  %3\u00D7%4")
        .arg(frameNumber(r.x()), frameNumber(r.y()), frameNumber(r.width()), frameNumber(r.height()));
}

QString zBadge(std::int64_t zindex)
{
    return QStringLiteral("z") + QString::number(zindex);
}

QString editCountText(int count)
{
    // Only a count of exactly 1 is singular, so zero reads "0 unsaved edits".
    return QString::number(count) + QStringLiteral(" unsaved edit") + (count == 1 ? QString() : QStringLiteral("s"));
}

QString paperPointsLine(const QSizeF& paper)
{
    // Paper sizes are truncated, not rounded as frame numbers are: 612.9 shows as 612.
    return QStringLiteral("%1 \u00D7 %2 pt").arg(wholeNumber(paper.width()), wholeNumber(paper.height()));
}

QString paperInchesLine(const QSizeF& paper, double dpi)
{
    return inches(paper.width(), dpi) + QStringLiteral(" \u00D7 ") + inches(paper.height(), dpi) + QStringLiteral(" @ ")
        + wholeNumber(dpi) + QStringLiteral(" dpi");
}

std::vector<Row> kindRows(const VraxLayer& layer)
{
    std::vector<Row> rows;
    if (const auto* graphic = layer.as<VraxGraphicLayer>()) {
        rows.push_back({QStringLiteral("filepath"), orDash(graphic->filepath)});
        rows.push_back({QStringLiteral("gravity"), gravityLabel(graphic->gravity)});
        rows.push_back({QStringLiteral("movable"), yesNo(graphic->hasMovableFrame)});
        rows.push_back({QStringLiteral("replaceable"), yesNo(graphic->hasReplaceableContent)});
    } else if (const auto* slot = layer.as<VraxImageLayer>()) {
        rows.push_back({QStringLiteral("key"), orDash(slot->key)});
        rows.push_back({QStringLiteral("filepath"), orDash(slot->filepath)});
    } else if (const auto* text = layer.as<VraxTextboxLayer>()) {
        rows.push_back({QStringLiteral("string"), orDash(text->string)});
        rows.push_back({QStringLiteral("font"), fontText(text->fontName, text->fontSize)});
        // The value stays empty because the colour is carried in the swatch member, which the
        // other rows leave unset.
        rows.push_back({QStringLiteral("color"), QString(), text->color.toQColor()});
    } else if (const auto* node = layer.as<VraxNodeLayer>()) {
        rows.push_back({QStringLiteral("filepath"), node->filepath});
        rows.push_back({QStringLiteral("key"), orDash(node->key)});
    } else if (const auto* stamp = layer.as<VraxStampLayer>()) {
        rows.push_back({QStringLiteral("key"), orDash(stamp->key)});
        rows.push_back({QStringLiteral("format"), orDash(stamp->stringFormat)});
        rows.push_back({QStringLiteral("font"), fontText(stamp->fontName, stamp->fontSize)});
        rows.push_back({QStringLiteral("align"), stamp->textAlignment});
        if (stamp->key == QStringLiteral("filename"))
            rows.push_back({QStringLiteral("hide ext"), yesNo(stamp->hideExtension)});
        if (stamp->excludeFromPrintToFile)
            rows.push_back({QStringLiteral("print"), QStringLiteral("screen only")});
        // Rotations are stored in radians; the row reads in degrees.
        if (stamp->rotation != 0)
            rows.push_back({QStringLiteral("rotation"),
                wholeNumber(stamp->rotation * 180 / std::numbers::pi) + QStringLiteral("\u00B0")});
    }
    return rows;
}

} // namespace VraxLayerProperties
