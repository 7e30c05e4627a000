#pragma once

class QWidget;

namespace ui {

/// Once the event loop is back, makes the window holding `content` resizable
/// and titled (keeping its other flags) and the active window. Nothing
/// happens when `content` is in no window by then or has gone. The content's
/// own minimum size bounds the resizing.
void adjustDetailWindowSoon(QWidget* content);

/// Lets the operator move the window of `widget` by the press in progress.
void moveWindowByBackground(QWidget* widget);

} // namespace ui
