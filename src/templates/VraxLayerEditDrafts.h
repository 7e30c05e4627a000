#pragma once

#include "templates/VraxColor.h"
#include "templates/VraxDecorations.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

/// The rules behind the layer list's edit fields: angle units, the labels of
/// their steppers, stepping, the stamp key and format choices, and the drafts
/// of the decoration fields with the complete records they commit. Labels are
/// written the same in every locale.
namespace VraxLayerEditDrafts {

inline constexpr double kPi = 3.141592653589793;

/// Layers hold radians; the fields show and step degrees.
double degreesFromRadians(double radians);
double radiansFromDegrees(double degrees);

/// The size truncated to a whole number, then " pt" (12.9 gives "12 pt").
QString fontSizeLabel(double points);
/// "%.0f" then "°" (-0.3 gives "-0°").
QString degreesLabel(double degrees);
/// "%.0f" alone (blur and offsets).
QString roundedLabel(double value);
/// "%.0f" then " pt" (border width).
QString roundedPointsLabel(double value);

/// A stepper's next value one `step` up (direction > 0) or down, kept within
/// [minimum, maximum]; a value that is not a number steps to the end it moves from.
double stepped(double value, int direction, double step, double minimum, double maximum);
/// Whether the stepper can move in that direction at all.
bool canStep(double value, int direction, double minimum, double maximum);

/// The text without the characters a template file cannot carry (control
/// characters other than tab and line breaks, lone surrogates, U+FFFE/FFFF),
/// so that typed or pasted text always writes.
QString writableText(QStringView text);

/// A picked colour as a template colour, or none for an invalid one.
std::optional<VraxColor> fromPicked(const QColor& picked);

/// The stamp's source keys and date formats offered, in menu order.
const QStringList& canonicalKeys();
const QStringList& dateFormats();
/// One entry of a choice menu: what it shows and the value it selects.
struct Choice {
    QString text;
    QString value;
    friend bool operator==(const Choice&, const Choice&) = default;
};
/// The table's entries, then "(custom: <current>)" while `current` is not
/// exactly one of them.
std::vector<Choice> choices(const QStringList& table, const QString& current);
/// The key names the file name (the hide flags apply) or the date (a format
/// applies), in any letter case, whole.
bool isFilenameKey(QStringView key);
bool isDateKey(QStringView key);

/// What the decoration fields show: seeded once from the layer's records (or
/// the default records when it has none), then changed only by the fields.
/// A colour is none when the picker gave one without a usable form.
struct DecorationDrafts {
    bool shadowEnabled = false;
    std::optional<VraxColor> shadowColor;
    double shadowBlur = 0;
    double shadowOffsetX = 0;
    double shadowOffsetY = 0;
    bool borderEnabled = false;
    std::optional<VraxColor> borderColor;
    double borderWidth = 0;
    bool borderClipsContent = false;
    bool backgroundEnabled = false;
    std::optional<VraxColor> backgroundColor;

    static DecorationDrafts seeded(const std::optional<VraxShadowAttrs>& shadow,
        const std::optional<VraxBorderAttrs>& border, const std::optional<VraxBackgroundAttrs>& background);

    /// Complete records of the drafts; a colour that is none falls back to the
    /// layer's record, else to opaque black (shadow, border) or white (background).
    VraxShadowAttrs shadowRecord(const std::optional<VraxShadowAttrs>& initial) const;
    VraxBorderAttrs borderRecord(const std::optional<VraxBorderAttrs>& initial) const;
    VraxBackgroundAttrs backgroundRecord(const std::optional<VraxBackgroundAttrs>& initial) const;

    friend bool operator==(const DecorationDrafts&, const DecorationDrafts&) = default;
};

/// What a layer without the decoration starts from: all switched off; a
/// black shadow at alpha 0.7, blur 8, offset 3 × 3; an opaque black border 2
/// wide; a yellow fill at alpha 0.8.
VraxShadowAttrs defaultShadow();
VraxBorderAttrs defaultBorder();
VraxBackgroundAttrs defaultBackground();

} // namespace VraxLayerEditDrafts
