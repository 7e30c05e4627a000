#include "ui/common/ThemedTextField.h"

#include "ui/common/ThemePalette.h"

#include <QLineEdit>

namespace ui {

void themedTextField(QLineEdit& field)
{
    // A light field in every theme: the light theme's colours, whose placeholder reads on white.
    field.setPalette(themedPalette(AppTheme::light));
    field.setFrame(true);
}

} // namespace ui
