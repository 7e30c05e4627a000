#pragma once

#include "presentation/ThemeColors.h"

#include <QPalette>

namespace ui {

/// The widget palette of a theme: window and text colours from the theme,
/// the rest derived so that fields, buttons and selections stay readable.
QPalette themedPalette(AppTheme theme);

/// Applies a theme to the whole application (every window and dialog).
void applyTheme(AppTheme theme);

} // namespace ui
