#pragma once

#include "ui/common/ThemePalette.h"

#include <QLabel>

namespace ui {

/// A tool page's result line: selectable plain text, in the theme's error
/// colour for a failure and its success colour otherwise, by what the tool
/// says happened, never by the words in it.
inline void showStatus(QLabel* label, const QString& text, bool ok)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setWordWrap(true);
    label->setText(text);
    followTextColor(*label, ok ? &ThemePalette::successText : &ThemePalette::errorText);
    label->setVisible(!text.isEmpty());
}

} // namespace ui
