#pragma once

#include "presentation/ThemeColors.h"

class QAbstractItemView;

namespace ui {

/// On a theme that paints its own form background (the brand theme) the list's
/// rows and viewport become clear, so the theme background behind the list
/// shows through; on the other themes the list keeps the application's look.
void clearRowBackgroundIfThemed(QAbstractItemView& view, AppTheme theme);

} // namespace ui
