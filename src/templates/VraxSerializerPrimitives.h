#pragma once

#include "templates/VraxColor.h"
#include "templates/VraxDecorations.h"

#include <QRectF>
#include <QString>
#include <QStringView>

#include <optional>

/// The text operations the template serializer edits files with: value forms
/// and find, replace and insert on the text of one layer block. Pure, and
/// every form they write reads back through the template reader. Used by the
/// serializer only (public for its tests).
namespace VraxTemplateSerializer {

/// "&" -> "&amp;", then "<" -> "&lt;", ">" -> "&gt;"; a carriage return as
/// "&#13;" so that XML's line-end handling does not turn it into a line feed.
QString escapeXMLText(QStringView text);

/// A whole number below 1e9 in magnitude as an integer ("48", "-3", "0" for
/// -0), anything else as printf's "%.15g" in the C locale ("nan", "inf").
QString formatVraxDouble(double value);

/// "{{x, y}, {w, h}}" of the normalised rectangle, each rounded half away
/// from zero. Non-finite values write as 0 and huge ones are clamped, so no
/// value is ever converted out of range.
QString formatFrame(const QRectF& rect);

/// "#RRGGBBAA" upper case from the colour's own components (grey and alpha
/// for two, opaque black for other counts than two or four and more).
QString formatVraxColor(const VraxColor& color);

/// An element holding `value` as text. A value that begins or ends with
/// white space is marked xml:space="preserve", which the template reader
/// honours and other readers ignore, so the blanks survive a re-read.
QString formatTextElement(QStringView name, QStringView value);

/// The block with the content of its first `<name>` element (no attributes,
/// text or CDATA content) replaced by `value`, or none when there is none.
std::optional<QString> tryReplaceElementContent(QStringView block, QStringView name, QStringView value);

/// The block with the font element's text replaced, or none without one.
std::optional<QString> replaceFontName(QStringView block, QStringView newName);

/// The block with the font element's size attribute set (added when the start
/// tag has none), or none without a font element.
std::optional<QString> replaceOrInsertFontSize(QStringView block, double newSize);

/// The block with `<name>content</name>` on a new line before the line of its
/// closing layer tag, indented four blanks deeper; none when that tag does
/// not begin a line (after blanks and tabs).
std::optional<QString> insertElementBeforeLayerClose(QStringView block, QStringView name, QStringView content);

/// The block with its first `name` element (any attributes, text content)
/// replaced by `formatted`, else `formatted` added as the layer's last child;
/// none when neither is possible.
std::optional<QString> replaceOrInsertWholeElement(QStringView block, QStringView name, QStringView formatted);

/// The block with the attribute `name` of its start tag set to `value`
/// (either quotes; added when the tag has none), or none without a start tag.
std::optional<QString> setLayerAttribute(QStringView block, QStringView name, QStringView value);

QString formatShadowElement(const VraxShadowAttrs& shadow);
QString formatBorderElement(const VraxBorderAttrs& border);
QString formatBackgroundElement(const VraxBackgroundAttrs& background);

/// Writes each decoration that has a value as a whole element (shadow, then
/// border, then background); none when one of them cannot be written.
std::optional<QString> applyDecorations(const std::optional<VraxShadowAttrs>& shadow,
    const std::optional<VraxBorderAttrs>& border, const std::optional<VraxBackgroundAttrs>& background,
    QStringView block);

} // namespace VraxTemplateSerializer
