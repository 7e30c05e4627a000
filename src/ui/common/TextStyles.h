#pragma once

#include <QFont>

class QColor;
class QWidget;

namespace ui {

/// The text styles of the template views, scaled from a widget's body font
/// the way the platform's styles relate (title 2 17, title 3 15, body 13, subheadline 11, caption 10...).
enum class TextStyle { title2, title3, headline, subheadline, caption, caption2 };

QFont textStyleFont(const QFont& body, TextStyle style);
/// `font` in the fixed-width family the package depends on (DejaVu Sans Mono), else the
/// system's: a station's own "monospace" may be a font whose thin strokes (an em dash)
/// read faint at caption size on the brand colour.
QFont monospaced(QFont font);
/// The fixed-width font at the size of a text style.
QFont monospacedTextStyleFont(const QFont& body, TextStyle style);
/// Sets the colour a label or text of `widget` is drawn in.
void setTextColor(QWidget* widget, const QColor& color);

} // namespace ui
