#pragma once

#include <QFont>

namespace ui {

/// The text styles of the template views, scaled from a widget's body font
/// the way the platform's styles relate (title 2 17, body 13, subheadline 11, caption 10...).
enum class TextStyle { title2, headline, subheadline, caption, caption2 };

QFont textStyleFont(const QFont& body, TextStyle style);
/// The system's fixed-width font at the size of a text style.
QFont monospacedStyleFont(const QFont& body, TextStyle style);

} // namespace ui
