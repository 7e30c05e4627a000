#pragma once

class QLineEdit;

namespace ui {

/// Gives a line edit one fixed look whatever the theme: a light field with a
/// rounded border and black text.
void themedTextField(QLineEdit& field);

} // namespace ui
