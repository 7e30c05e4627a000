/*
 * Switches a list between clear and standard backgrounds, both ways, so it can be called again
 * after a theme change.
 */
#include "ui/common/RowBackground.h"

#include <QAbstractItemView>
#include <QApplication>

namespace ui {

void clearRowBackgroundIfThemed(QAbstractItemView& view, AppTheme theme)
{
    const bool clear = paintsCustomFormBackground(theme);
    // Not read from the view, whose palette may still hold an earlier call's transparent colours.
    const QPalette standard = QApplication::palette(&view);
    QPalette colours = view.palette();
    for (const QPalette::ColorRole role : {QPalette::Base, QPalette::AlternateBase}) {
        for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            colours.setColor(group, role, clear ? QColor(Qt::transparent) : standard.color(group, role));
    }
    view.setPalette(colours);
    view.viewport()->setAutoFillBackground(!clear);
}

} // namespace ui
