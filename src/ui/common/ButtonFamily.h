#pragma once

#include "presentation/ThemeColors.h"

#include <QRectF>

class QAbstractButton;
class QPainter;
class QWidget;

namespace ui {

/// The look every button of the program shares, whoever draws it (the
/// application's style for push and tool buttons, the large themed buttons,
/// the capture screen's bar): a fill of its role's colour, rounded by at most
/// a quarter of its height, with the
/// outline the role needs; out of use the whole button at 35 %, pressed at 80 %.
namespace ButtonFamily {

inline constexpr double kCornerRadius = 10;
inline constexpr double kDisabledOpacity = 0.35;
inline constexpr double kPressedOpacity = 0.8;

/// The opacity of a button in that state.
double opacity(bool enabled, bool pressed);
/// Draws the panel (fill and outline) into `rect`; the title is the caller's, in `colours.label`.
void paintPanel(QPainter& painter, const QRectF& rect, const ButtonColors& colours, bool hovered = false);

} // namespace ButtonFamily

/// Gives `button` the look of `role` in every theme: its fill, and its title
/// and symbols (those made with symbolIcon(symbol, button)) in the role's label
/// colour. A push or tool button drawn by the application's style.
void setButtonRole(QAbstractButton& button, ButtonRole role);
/// The role a button was given; normal when none.
ButtonRole buttonRole(const QWidget* button);
/// Puts a role's title colours on `widget` again, where a style sheet applied anew took them.
void refreshButtonRole(QWidget& widget);

} // namespace ui
