#include "ui/common/ThemedTextField.h"

#include "presentation/ThemeColors.h"

#include <QLineEdit>

namespace ui {

void themedTextField(QLineEdit& field)
{
    QPalette colours = field.palette();
    const QColor placeholder = SystemColors::gray(ColorScheme::light);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        colours.setColor(group, QPalette::Base, Qt::white);
        colours.setColor(group, QPalette::Window, QColor(246, 246, 246));
        colours.setColor(group, QPalette::Button, QColor(246, 246, 246));
        colours.setColor(group, QPalette::Text, Qt::black);
        colours.setColor(group, QPalette::WindowText, Qt::black);
        colours.setColor(group, QPalette::PlaceholderText, placeholder);
        colours.setColor(group, QPalette::Highlight, QColor(179, 215, 255));
        colours.setColor(group, QPalette::HighlightedText, Qt::black);
        colours.setColor(group, QPalette::Light, Qt::white);
        colours.setColor(group, QPalette::Mid, QColor(196, 196, 196));
        colours.setColor(group, QPalette::Dark, QColor(160, 160, 160));
    }
    colours.setColor(QPalette::Disabled, QPalette::Text, placeholder);
    field.setPalette(colours);
    field.setFrame(true);
}

} // namespace ui
