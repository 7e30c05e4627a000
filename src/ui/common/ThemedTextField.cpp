#include "ui/common/ThemedTextField.h"

#include "presentation/ThemeManager.h"
#include "ui/common/ThemePalette.h"

#include <QLineEdit>

namespace ui {

void themedTextField(QLineEdit& field)
{
    // A white field on the brand's blue; on the neutral themes the theme's own field, which
    // stands apart from the window by its ground and outline (a white one glares on dark).
    const auto apply = [&field] {
        const AppTheme theme = ThemeManager::shared().current();
        field.setPalette(themedPalette(theme == AppTheme::pictavo ? AppTheme::light : theme));
    };
    apply();
    QObject::connect(&ThemeManager::shared(), &ThemeManager::changed, &field, apply);
    field.setFrame(true);
}

} // namespace ui
