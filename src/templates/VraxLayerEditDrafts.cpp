/*
 * Holds the arithmetic, texts and default records behind the layer edit fields, apart from any
 * widget. Decoration fields make a round trip: seeded() copies the layer's records or the defaults
 * into drafts, the fields change the drafts, and the three record methods build complete records
 * again. Those methods take the layer's original record once more, but only to find a colour when
 * the draft has none.
 */
#include "templates/VraxLayerEditDrafts.h"

#include "foundation/NumberText.h"
#include "templates/VraxLayerList.h"
#include "templates/VraxSerializerEdits.h"

#include <algorithm>
#include <cmath>

namespace VraxLayerEditDrafts {

double degreesFromRadians(double radians)
{
    return radians * 180 / kPi;
}

double radiansFromDegrees(double degrees)
{
    return degrees * kPi / 180;
}

QString fontSizeLabel(double points)
{
    // Truncates where the labels below round, so 12.9 shows as 12 here and as 13 there.
    return VraxLayerList::wholeNumber(points) + QStringLiteral(" pt");
}

QString degreesLabel(double degrees)
{
    return NumberText::fixed(degrees, 0) + QStringLiteral("\u00B0");
}

QString roundedLabel(double value)
{
    return NumberText::fixed(value, 0);
}

QString roundedPointsLabel(double value)
{
    return NumberText::fixed(value, 0) + QStringLiteral(" pt");
}

double stepped(double value, int direction, double step, double minimum, double maximum)
{
    // Arithmetic and std::min would carry the NaN along, so it is replaced by an end of the range:
    // up gives the minimum, down the maximum.
    if (std::isnan(value))
        return direction > 0 ? minimum : maximum;
    // An infinite size read from a file steps onto the end of the range.
    if (std::isinf(value))
        return value > 0 ? (direction > 0 ? value : maximum) : (direction > 0 ? minimum : value);
    // The last step may be shorter than the others: 9.5 with step 1 and maximum 10 goes up to 10.
    return direction > 0 ? std::min(value + step, maximum) : std::max(value - step, minimum);
}

bool canStep(double value, int direction, double minimum, double maximum)
{
    // Comparisons with NaN are false, which would block both directions, although stepped() can
    // bring such a value back into the range.
    if (std::isnan(value))
        return true;
    return direction > 0 ? value < maximum : value > minimum;
}

QString writableText(QStringView text)
{
    QString kept;
    kept.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is tested as one piece, because each half alone would count as a lone
        // surrogate and an emoji would be dropped.
        const bool pair = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        const QStringView piece = text.mid(i, pair ? 2 : 1);
        // The serializer's own test, so what is kept is exactly what it writes.
        if (!VraxTemplateSerializer::unwritableText(piece))
            kept += piece;
        i += piece.size();
    }
    return kept;
}

std::optional<VraxColor> fromPicked(const QColor& picked)
{
    if (!picked.isValid())
        return std::nullopt;
    const QColor rgb = picked.toRgb();
    return VraxColor::sRGB(rgb.redF(), rgb.greenF(), rgb.blueF(), rgb.alphaF());
}

const QStringList& canonicalKeys()
{
    static const QStringList keys{QStringLiteral("filename"), QStringLiteral("date"), QStringLiteral("time"),
        QStringLiteral("groupCode"), QStringLiteral("package"), QStringLiteral("template"),
        QStringLiteral("packagename"), QStringLiteral("customfilenamepart_a"), QStringLiteral("customfilenamepart_b"),
        QStringLiteral("customfilenamepart_c"), QStringLiteral("customfilenamepart_d"),
        QStringLiteral("customfilenamepart_e"), QStringLiteral("editText")};
    return keys;
}

const QStringList& dateFormats()
{
    static const QStringList formats{
        QStringLiteral("shortDate"), QStringLiteral("abrevDate"), QStringLiteral("longDate"), QStringLiteral("custom")};
    return formats;
}

std::vector<Choice> choices(const QStringList& table, const QString& current)
{
    std::vector<Choice> entries;
    for (const QString& value : table)
        entries.push_back({value, value});
    // The match is exact, so "Date" gets a custom entry although isDateKey accepts it. This way
    // the menu has an entry for the current value, whatever the file held.
    if (!table.contains(current))
        entries.push_back({QStringLiteral("(custom: %1)").arg(current), current});
    return entries;
}

bool isFilenameKey(QStringView key)
{
    return key.toString().toLower() == u"filename";
}

bool isDateKey(QStringView key)
{
    return key.toString().toLower() == u"date";
}

VraxShadowAttrs defaultShadow()
{
    // The values are positional, as in shadowRecord: enabled, blur, colour, offset.
    return {false, 8, VraxColor::sRGB(0, 0, 0, 0.7), QSizeF(3, 3)};
}

VraxBorderAttrs defaultBorder()
{
    // The first flag is enabled, the second clipsContent, as in borderRecord.
    return {false, false, VraxColor::opaqueBlack(), 2};
}

VraxBackgroundAttrs defaultBackground()
{
    return {false, VraxColor::sRGB(1, 1, 0, 0.8)};
}

DecorationDrafts DecorationDrafts::seeded(const std::optional<VraxShadowAttrs>& shadow,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxBackgroundAttrs>& background)
{
    // Each decoration falls back on its own, so a layer with only a border keeps that border and
    // gets the default shadow and background. After seeding the three colours are set; only a
    // later change can make one none.
    const VraxShadowAttrs s = shadow.value_or(defaultShadow());
    const VraxBorderAttrs b = border.value_or(defaultBorder());
    const VraxBackgroundAttrs f = background.value_or(defaultBackground());
    DecorationDrafts d;
    d.shadowEnabled = s.enabled;
    d.shadowColor = s.color;
    d.shadowBlur = s.blur;
    d.shadowOffsetX = s.offset.width();
    d.shadowOffsetY = s.offset.height();
    d.borderEnabled = b.enabled;
    d.borderColor = b.color;
    d.borderWidth = b.width;
    d.borderClipsContent = b.clipsContent;
    d.backgroundEnabled = f.enabled;
    d.backgroundColor = f.color;
    return d;
}

namespace {

// Picks the draft's colour, then that of the layer's record, then the fallback. An unusable picked
// colour thus keeps the layer's earlier one.
template <class Record>
VraxColor colorOr(const std::optional<VraxColor>& draft, const std::optional<Record>& initial, VraxColor fallback)
{
    if (draft)
        return *draft;
    return initial ? initial->color : fallback;
}

} // namespace

VraxShadowAttrs DecorationDrafts::shadowRecord(const std::optional<VraxShadowAttrs>& initial) const
{
    // Only the colour can come from the initial record. The flag, blur and offsets are taken from
    // the drafts, even when the shadow is switched off, so its settings survive.
    return {shadowEnabled, shadowBlur, colorOr(shadowColor, initial, VraxColor::opaqueBlack()),
        QSizeF(shadowOffsetX, shadowOffsetY)};
}

VraxBorderAttrs DecorationDrafts::borderRecord(const std::optional<VraxBorderAttrs>& initial) const
{
    return {borderEnabled, borderClipsContent, colorOr(borderColor, initial, VraxColor::opaqueBlack()), borderWidth};
}

VraxBackgroundAttrs DecorationDrafts::backgroundRecord(const std::optional<VraxBackgroundAttrs>& initial) const
{
    return {backgroundEnabled, colorOr(backgroundColor, initial, VraxColor::opaqueWhite())};
}

} // namespace VraxLayerEditDrafts
