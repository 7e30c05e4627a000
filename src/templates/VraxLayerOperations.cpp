/*
 * Works out the decisions and texts behind changes to a template's layers, without altering the
 * template or touching a file. The lookups scan the layer list and name a layer by its position
 * there, so an index they return holds only until that list changes. The geometry and z-index
 * functions return an empty optional when there is no usable answer, and the caller has to check
 * for it before writing anything. The log lines are put together from the small formatters in the
 * anonymous namespace, where a dash stands for a field the edit does not set.
 */
#include "templates/VraxLayerOperations.h"

#include <cmath>
#include <limits>

namespace VraxLayerOperations {

namespace {

// Trailing slashes go first, so "pics/logo/" gives "logo"; a path made only of slashes ends up
// empty.
QString lastComponent(QString path)
{
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString orEmpty(const QString& text, const char* whenEmpty)
{
    return text.isEmpty() ? QString::fromLatin1(whenEmpty) : text;
}

QString fixed(double value, int decimals)
{
    // QString::number always writes the C locale's digits and point.
    return QString::number(value, 'f', decimals);
}

QString flag(bool present)
{
    return present ? QStringLiteral("y") : QStringLiteral("n");
}

QString textOrDash(const std::optional<QString>& text)
{
    return text ? *text : QStringLiteral("-");
}

// Keeps three outcomes apart: "-" when the edit does not set the field, "y" or "n" for the value
// it sets, so a false is not mistaken for no edit.
QString yesNoOrDash(const std::optional<bool>& value)
{
    return value ? flag(*value) : QStringLiteral("-");
}

QString fixedOrDash(const std::optional<double>& value, int decimals)
{
    return value ? fixed(*value, decimals) : QStringLiteral("-");
}

} // namespace

std::optional<ZNeighbour> zNeighbour(const VraxTemplate& t, int index, int step)
{
    if (index < 0 || size_t(index) >= t.layers.size())
        return std::nullopt;
    const std::int64_t own = t.layers[size_t(index)].zindex();
    std::optional<ZNeighbour> best;
    // With z-indexes 10, 30, 20, 20, index 0 and step 1, the scan takes 30, replaces it with the
    // 20 at position 2 and keeps that over the 20 at position 3.
    for (size_t i = 0; i < t.layers.size(); ++i) {
        const std::int64_t z = t.layers[i].zindex();
        // A step of 0 counts as backward. The strict comparison leaves out the layer itself and
        // those level with it.
        const bool onSide = step > 0 ? z > own : z < own;
        // Strictly better only, so the first in file order wins a tie.
        if (onSide && (!best || (step > 0 ? z < best->zindex : z > best->zindex)))
            best = ZNeighbour{int(i), z};
    }
    return best;
}

std::optional<std::int64_t> newLayerZindex(const VraxTemplate& t)
{
    if (t.layers.empty())
        return 100;
    // Starting from the lowest value lets negative z-indexes count: a highest of -50 gives 50.
    std::int64_t highest = std::numeric_limits<std::int64_t>::min();
    for (const auto& layer : t.layers)
        highest = std::max(highest, layer.zindex());
    // Checked before the addition, because signed overflow is undefined.
    if (highest > std::numeric_limits<std::int64_t>::max() - 100)
        return std::nullopt;
    return highest + 100;
}

QString freeImageSlotKey(const VraxTemplate& t)
{
    // This ends because the layers can hold at most as many names as there are layers. Gaps are
    // reused: with "image1" and "image3" taken, the result is "image2". The comparison respects
    // case, so "Image1" does not block "image1".
    for (int n = 1;; ++n) {
        const QString key = QStringLiteral("image%1").arg(n);
        bool used = false;
        for (const auto& layer : t.layers)
            if (const auto* slot = layer.as<VraxImageLayer>(); slot && slot->key == key)
                used = true;
        if (!used)
            return key;
    }
}

QString deleteDialogTitle(const VraxTemplate* t, std::optional<int> index)
{
    if (!t || !index || *index < 0 || size_t(*index) >= t->layers.size())
        return QStringLiteral("Delete this layer?");
    const VraxLayer& layer = t->layers[size_t(*index)];
    QString kind;
    QString description;
    if (const auto* g = layer.as<VraxGraphicLayer>()) {
        kind = QStringLiteral("graphic");
        description = g->filepath.isEmpty() ? QStringLiteral("(no filepath)") : lastComponent(g->filepath);
    } else if (const auto* i = layer.as<VraxImageLayer>()) {
        kind = QStringLiteral("image slot");
        description = i->key.isEmpty() ? QStringLiteral("(no key)") : QStringLiteral("key: ") + i->key;
    } else if (const auto* b = layer.as<VraxTextboxLayer>()) {
        kind = QStringLiteral("textbox");
        description = b->string.isEmpty() ? QStringLiteral("(empty)") : QLatin1Char('"') + b->string + QLatin1Char('"');
    } else if (const auto* n = layer.as<VraxNodeLayer>()) {
        kind = QStringLiteral("node");
        description = n->filepath.isEmpty() ? QStringLiteral("(no filepath)") : lastComponent(n->filepath);
    } else if (const auto* s = layer.as<VraxStampLayer>()) {
        kind = QStringLiteral("stamp");
        // A key "date" with the format "yyyy" reads date:yyyy; without a format the key stands
        // alone.
        description = s->key.isEmpty()
            ? QStringLiteral("(stamp)")
            : s->key + (s->stringFormat.isEmpty() ? QString() : QLatin1Char(':') + s->stringFormat);
    }
    return QStringLiteral("Delete ") + kind + QStringLiteral(" layer \u2014 ") + orEmpty(description, "") + u'?';
}

std::optional<QRectF> refitFrame(QSizeF asset, QSizeF paper, const QRectF& frame)
{
    const double aw = asset.width(), ah = asset.height(), pw = paper.width(), ph = paper.height();
    // The tighter side sets the scale: 3000 × 2000 on a 1500 × 1500 paper gives min(0.5, 0.75) =
    // 0.5, so 1500 × 1000.
    const double s = std::min(1.0, std::min(pw / aw, ph / ah));
    const double w = aw * s, h = ah * s;
    const double x0 = frame.center().x() - w / 2, y0 = frame.center().y() - h / 2;
    // The scale keeps w within pw, so pw - w is not below zero apart from rounding, and the outer
    // max settles that at 0. In the example above, a frame centred at y = 200 would start at 200 -
    // 500 = -300 and is moved to 0.
    const double x = std::max(0.0, std::min(x0, pw - w));
    const double y = std::max(0.0, std::min(y0, ph - h));
    for (const double v : {w, h, x, y})
        if (!std::isfinite(v))
            return std::nullopt;
    // A picture with a zero side ends here, since its fitted side is zero at whatever scale.
    if (!(w > 0) || !(h > 0))
        return std::nullopt;
    return QRectF(x, y, w, h);
}

QString wholeNumber(double value)
{
    const double t = std::trunc(value);
    // The bounds lie just inside the 64-bit range (about 9.223e18), so the cast below is defined.
    // Beyond them 15 significant digits are written: 1e19 gives "1e+19".
    if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18)
        return QString::number(value, 'g', 15);
    return QString::number(static_cast<std::int64_t>(t));
}

QString textboxEditLine(int index, const VraxTemplateSerializer::TextboxEdits& e)
{
    // The arg() overload with several texts fills all markers in one pass, so a "%3" inside the
    // alignment text stays as it is; chained calls would replace it.
    return QStringLiteral("updateTextbox %1: string=%2 fontName=%3 fontSize=%4 color=%5 align=%6 rot=%7")
        .arg(QString::number(index), flag(e.string.has_value()), flag(e.fontName.has_value()),
            flag(e.fontSize.has_value()), flag(e.color.has_value()), textOrDash(e.textAlignment),
            fixedOrDash(e.rotation, 4));
}

QString stampEditLine(int index, const VraxTemplateSerializer::StampEdits& e)
{
    // Built by concatenation: the texts come from the operator and may hold "%1".
    return QStringLiteral("updateStamp ") + QString::number(index) + QStringLiteral(": key=") + textOrDash(e.key)
        + QStringLiteral(" format=") + textOrDash(e.stringFormat) + QStringLiteral(" prefix=")
        + flag(e.prefixString.has_value()) + QStringLiteral(" hideExt=") + yesNoOrDash(e.hideExtension)
        + QStringLiteral(" hideNum=") + yesNoOrDash(e.hideImageNumber) + QStringLiteral(" font=")
        + textOrDash(e.fontName) + QStringLiteral(" size=") + fixedOrDash(e.fontSize, 1) + QStringLiteral(" align=")
        + textOrDash(e.textAlignment) + QStringLiteral(" rot=") + fixedOrDash(e.rotation, 4);
}

} // namespace VraxLayerOperations
