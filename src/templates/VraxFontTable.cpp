/*
 * Maps PostScript font names to families, weight, slant and line spacing. face splits a name into
 * family and style and looks the family up in a fixed table; font builds a QFont from the result.
 * lineMetrics looks the same name up again, so it must be given the name its font was made from.
 * Table entries with their own spacing use it scaled to the font size, and other fonts are
 * measured on the device.
 */
#include "templates/VraxFontTable.h"

#include <QFontMetricsF>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cmath>

namespace VraxFontTable {

namespace {

struct FamilyEntry {
    const char* base; ///< the PostScript family part, compared without regard to case
    const char* family;
    std::optional<LineMetrics> lineMetrics = std::nullopt; ///< in ems
};

// Line spacing of the maker's fonts (their hhea ascender, descender and line gap).
constexpr LineMetrics kHelveticaLines{0.77, 0.23, 0};
// In ems, these add up to a line height of 1.193, or 11.93 points at size 10.
constexpr LineMetrics kHelveticaNeueLines{0.952, 0.213, 0.028};
constexpr LineMetrics kArialLines{0.905, 0.212, 0.033};
constexpr LineMetrics kTimesNewRomanLines{0.891, 0.216, 0.042};
constexpr LineMetrics kCourierNewLines{0.833, 0.300, 0};

// The maker's families and what stands in for them; the URW and Liberation
// fonts share their metrics.
constexpr std::array kFamilies{
    FamilyEntry{"Helvetica", "Nimbus Sans", kHelveticaLines},
    FamilyEntry{"HelveticaNeue", "Nimbus Sans", kHelveticaNeueLines},
    FamilyEntry{"Helvetica Neue", "Nimbus Sans", kHelveticaNeueLines},
    FamilyEntry{"HelveticaNeueInterface", "Nimbus Sans", kHelveticaNeueLines},
    FamilyEntry{"Helvetica-Narrow", "Nimbus Sans Narrow", kHelveticaLines},
    FamilyEntry{"Arial", "Liberation Sans", kArialLines},
    FamilyEntry{"ArialNarrow", "Nimbus Sans Narrow"},
    FamilyEntry{"Arial Narrow", "Nimbus Sans Narrow"},
    FamilyEntry{"Times", "Nimbus Roman"},
    FamilyEntry{"TimesNewRoman", "Liberation Serif", kTimesNewRomanLines},
    FamilyEntry{"Times New Roman", "Liberation Serif", kTimesNewRomanLines},
    FamilyEntry{"Courier", "Nimbus Mono PS"},
    FamilyEntry{"CourierNew", "Liberation Mono", kCourierNewLines},
    FamilyEntry{"Courier New", "Liberation Mono", kCourierNewLines},
    FamilyEntry{"Palatino", "P052"},
    FamilyEntry{"Bookman", "URW Bookman"},
    FamilyEntry{"AvantGarde", "URW Gothic"},
    FamilyEntry{"NewCenturySchlbk", "C059"},
    FamilyEntry{"CenturySchoolbook", "C059"},
    FamilyEntry{"ZapfChancery", "Z003"},
    FamilyEntry{"Symbol", "Standard Symbols PS"},
    FamilyEntry{"ZapfDingbats", "D050000L"},
};

constexpr const char* kDefaultFamily = "Nimbus Sans"; // templates without a font mean Helvetica

struct WeightWord {
    const char* word; ///< lower case, looked for inside the style part
    QFont::Weight weight;
};

// Longer words first: "semibold" must win over "bold", "ultralight" over "light".
constexpr std::array kWeights{
    WeightWord{"ultralight", QFont::ExtraLight},
    WeightWord{"extralight", QFont::ExtraLight},
    WeightWord{"semibold", QFont::DemiBold},
    WeightWord{"demibold", QFont::DemiBold},
    WeightWord{"extrabold", QFont::ExtraBold},
    WeightWord{"ultrabold", QFont::ExtraBold},
    WeightWord{"thin", QFont::Thin},
    WeightWord{"light", QFont::Light},
    WeightWord{"demi", QFont::DemiBold},
    WeightWord{"bold", QFont::Bold},
    WeightWord{"medium", QFont::Medium},
    WeightWord{"black", QFont::Black},
    WeightWord{"heavy", QFont::Black},
};

/// "ArialMT" -> "Arial", "TimesNewRomanPSMT" -> "TimesNewRoman".
QString withoutVendorSuffix(QString base)
{
    // The longest suffix is tried first and one at most is removed; with "MT" first,
    // "TimesNewRomanPSMT" would stop at "TimesNewRomanPS". The size test keeps a name that is
    // nothing but a suffix from becoming empty.
    for (const char* suffix : {"PSMT", "MT", "PS"}) {
        const QLatin1StringView s(suffix);
        if (base.size() > s.size() && base.endsWith(s)) {
            base.chop(s.size());
            break;
        }
    }
    return base;
}

// Matches the whole name, ignoring case. The pointer refers to the constant table, so it stays
// valid; null means the family is unknown.
const FamilyEntry* tableFamily(const QString& base)
{
    for (const auto& entry : kFamilies) {
        if (base.compare(QLatin1StringView(entry.base), Qt::CaseInsensitive) == 0)
            return &entry;
    }
    return nullptr;
}

QString spacedWords(const QString& name)
{
    // Matches the empty spot between a lower-case and an upper-case letter, so nothing is replaced
    // away. A run of capitals is not split.
    static const QRegularExpression boundary(QStringLiteral("(?<=[a-z])(?=[A-Z])"));
    QString spaced = name;
    return spaced.replace(boundary, QStringLiteral(" "));
}

} // namespace

Face face(const QString& postScriptName)
{
    const QString name = postScriptName.trimmed();
    if (name.isEmpty())
        return Face{{QString::fromLatin1(kDefaultFamily)}, QFont::Normal, false, kHelveticaLines};

    // "Family-Style": the longest hyphenated start the table knows is the
    // family ("Helvetica-Narrow-Bold"), else the part before the first hyphen.
    QString base = name;
    QString style;
    // Tries the whole name, then cuts at each hyphen from the right. "Helvetica-Narrow-Bold" fails
    // as a whole, then "Helvetica-Narrow" matches and leaves the style "Bold". A whole-name match
    // leaves the style empty.
    for (qsizetype cut = name.size(); cut > 0; cut = name.lastIndexOf(QLatin1Char('-'), cut - 1)) {
        if (tableFamily(name.left(cut))) {
            base = name.left(cut);
            style = name.mid(cut + 1);
            break;
        }
    }
    // The second test keeps a table name that contains a hyphen, such as "Helvetica-Narrow", in
    // one piece. "TimesNewRomanPS-BoldMT" is split here, and its "PS" comes off in the lookup
    // below. A leading hyphen does not split.
    if (base == name && !tableFamily(name)) {
        const qsizetype hyphen = name.indexOf(QLatin1Char('-'));
        if (hyphen > 0) {
            base = name.left(hyphen);
            style = name.mid(hyphen + 1);
        }
    }

    Face result;
    const QString lowerStyle = style.toLower();
    result.italic = lowerStyle.contains(QLatin1String("italic")) || lowerStyle.contains(QLatin1String("oblique"));
    // The first word found wins, so the table's order matters. "BoldItalicMT" gives bold and
    // italic, and a style with no known word, such as "Roman", stays Normal.
    for (const auto& w : kWeights) {
        if (lowerStyle.contains(QLatin1StringView(w.word))) {
            result.weight = w.weight;
            break;
        }
    }

    // The name as written goes first; the suffix is removed only when that fails, as for
    // "ArialMT".
    const FamilyEntry* entry = tableFamily(base);
    if (!entry)
        entry = tableFamily(withoutVendorSuffix(base));
    if (entry) {
        result.families << QString::fromLatin1(entry->family);
        result.lineMetrics = entry->lineMetrics;
    } else {
        // An unknown family carries no line metrics, so lineMetrics measures the font instead.
        const QString plain = withoutVendorSuffix(base);
        result.families << plain;
        const QString spaced = spacedWords(plain);
        if (spaced != plain)
            result.families << spaced;
    }
    return result;
}

QFont font(const QString& postScriptName, double pointSize)
{
    const Face f = face(postScriptName);
    QFont font;
    font.setFamilies(f.families);
    font.setWeight(f.weight);
    font.setItalic(f.italic);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(true);
    // Sizes come from files; keep them where the text engine stays sane.
    const double size = std::isfinite(pointSize) ? std::clamp(pointSize, 0.5, 30000.0) : 16.0;
    font.setPointSizeF(size);
    return font;
}

LineMetrics lineMetrics(const QString& postScriptName, const QFont& font, QPaintDevice& metrics)
{
    const double size = font.pointSizeF();
    // Arial at 20 points gives 18.1, 4.24 and 0.66, a line height of 23.
    if (const auto em = face(postScriptName).lineMetrics)
        return LineMetrics{em->ascent * size, em->descent * size, em->leading * size};
    // Measuring against the target device ties the result to its resolution; at 72 dpi the pixels
    // returned equal points.
    const QFontMetricsF m(font, &metrics);
    // A negative leading is raised to 0 so that it cannot pull lines together.
    return LineMetrics{m.ascent(), m.descent(), std::max(0.0, m.leading())};
}

} // namespace VraxFontTable
