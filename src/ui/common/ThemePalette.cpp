#include "ui/common/ThemePalette.h"

#include <QApplication>
#include <QStyle>
#include <QWidget>

namespace ui {

QPalette themedPalette(AppTheme theme)
{
    const ThemePalette& colors = palette(theme);
    const bool dark = colorScheme(theme) == ColorScheme::dark;
    QPalette p = QApplication::style() ? QApplication::style()->standardPalette() : QPalette();

    p.setColor(QPalette::Window, colors.background);
    p.setColor(QPalette::WindowText, colors.foreground);
    p.setColor(QPalette::Text, colors.foreground);
    p.setColor(QPalette::BrightText, colors.foreground);
    p.setColor(QPalette::PlaceholderText, colors.tertiaryForeground);
    p.setColor(QPalette::ButtonText, colors.foreground);
    // Fields, lists and buttons sit a step away from the window colour.
    p.setColor(QPalette::Base, dark ? colors.background.darker(125) : QColor(Qt::white));
    p.setColor(QPalette::AlternateBase, dark ? colors.background.darker(115) : QColor(0xF2, 0xF2, 0xF5));
    p.setColor(QPalette::Button, dark ? colors.background.lighter(115) : QColor(0xE8, 0xE8, 0xED));
    p.setColor(QPalette::Highlight, colors.buttonBackground);
    p.setColor(QPalette::HighlightedText, colors.buttonForeground);
    p.setColor(QPalette::Link, colors.accent);
    p.setColor(QPalette::ToolTipBase, colors.background);
    p.setColor(QPalette::ToolTipText, colors.foreground);
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, colors.tertiaryForeground);
    return p;
}

void applyTheme(AppTheme theme)
{
    const QPalette palette = themedPalette(theme);
    QApplication::setPalette(palette);
    // Windows that exist already do not all pick up a new application palette.
    for (QWidget* window : QApplication::topLevelWidgets())
        window->setPalette(palette);
}

} // namespace ui
