#pragma once

#include <QGraphicsOpacityEffect>
#include <QWidget>

namespace ui {

/// Draws `widget` at `opacity`: secondary text that follows every theme
/// change, since its colour stays the window's own.
inline void dimmed(QWidget& widget, qreal opacity)
{
    auto* effect = new QGraphicsOpacityEffect(&widget);
    effect->setOpacity(opacity);
    widget.setGraphicsEffect(effect);
}

} // namespace ui
