#pragma once

#include <QFont>

namespace ui {

/// The text styles of the template views, scaled from a widget's body font
/// the way the platform's styles relate (title 2 17, title 3 15, body 13, subheadline 11, caption 10...).
enum class TextStyle { title2, title3, headline, subheadline, caption, caption2 };

QFont textStyleFont(const QFont& body, TextStyle style);

} // namespace ui
