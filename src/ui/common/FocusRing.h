#pragma once

#include <QList>
#include <QRect>

class QWidget;

namespace ui {

/// Shows where the keyboard is, on every window of the application: a ring in
/// the theme's focus colour (white or black where that would not stand out
/// from what lies under it) round the control that has the focus, or round a
/// list's current item, drawn over the window (so it shows whatever the
/// control paints itself), while the
/// keyboard is in use and on every text field that takes typing. Tab and
/// Shift+Tab go through the controls in the order they stand on the screen.
/// Installed once, for the life of the application; GUI thread only.
void installFocusRing();

/// Marks `widget` as one that shows the keyboard's place inside itself (a
/// grid's current cell), so no ring is drawn round the whole of it; false
/// takes the mark back.
void showsOwnFocus(QWidget& widget, bool own = true);

/// The controls of `window` that Tab reaches, in the order they stand on the
/// screen: each container's contents in rows from the top, left to right in a
/// row, one container (a column, a card) whole before the next.
QList<QWidget*> focusOrder(QWidget* window);

/// Where the ring round `widget` (round its current item, for a list) is
/// drawn, in its window's coordinates; empty while no ring shows there.
QRect focusRingRect(const QWidget* widget);

} // namespace ui
