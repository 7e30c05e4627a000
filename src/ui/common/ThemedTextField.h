#pragma once

class QLineEdit;

namespace ui {

/// Gives a line edit the look of the fields on themed grounds: a white field
/// with black text on the brand's blue, the theme's own field elsewhere, with
/// the theme's outline; follows theme changes.
void themedTextField(QLineEdit& field);

} // namespace ui
