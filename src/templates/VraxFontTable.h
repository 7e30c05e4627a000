#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

class QPaintDevice;

/// The fonts templates name, as PostScript names ("HelveticaNeue-Bold",
/// "Arial-BoldItalicMT", "Times-Roman"), turned into fonts installed here:
/// the metric-compatible URW base-35 and Liberation families stand in for the
/// maker's fonts, so text wraps where it wraps on the maker's machines. A
/// name the table does not know is asked of fontconfig as written, then with
/// blanks between its words ("GillSans" -> "Gill Sans"); fontconfig picks a
/// substitute when neither is installed.
namespace VraxFontTable {

/// Where lines stand, in points: the first baseline `ascent` below the top,
/// each further line `ascent + descent + leading` below the one before.
struct LineMetrics {
    double ascent = 0;
    double descent = 0;
    double leading = 0;

    double lineHeight() const { return ascent + descent + leading; }
};

struct Face {
    QStringList families; ///< in order of preference
    QFont::Weight weight = QFont::Normal;
    bool italic = false;
    /// The maker's font's own line spacing, in ems, for families whose
    /// stand-ins space lines differently (Helvetica's 1.0 em against Nimbus
    /// Sans' 1.37); none for the others, which keep their stand-in's.
    std::optional<LineMetrics> lineMetrics;
};

/// The family, weight and slant a PostScript name stands for.
Face face(const QString& postScriptName);

/// That face at `pointSize`, unhinted so that lines break the same at every
/// scale. On a 72-dpi paint device one point is one pixel.
QFont font(const QString& postScriptName, double pointSize);

/// The line spacing text in that font gets on `metrics` (a 72-dpi canvas).
LineMetrics lineMetrics(const QString& postScriptName, const QFont& font, QPaintDevice& metrics);

} // namespace VraxFontTable
