#pragma once

#include <functional>

class QAbstractButton;
class QWidget;

namespace ui {

/// Return and Enter on `screen` (pressed with the focus anywhere in it, on a control that does
/// not take the key itself: a field, a label, the screen) run `next`, the screen's next step; the
/// key goes no further. A focused button still takes Space. On a dialog this comes before the
/// dialog's own default button.
void onReturn(QWidget& screen, std::function<void()> next);

/// `onReturn` pressing `button` while it is shown and enabled; drawn as the default where the
/// style draws one.
void setDefaultButton(QWidget& screen, QAbstractButton& button);

/// Where the keyboard starts each time `screen` comes on screen: on `first` while it is shown
/// and enabled, else on the screen itself (where Return still reaches the default button), and
/// on `first` as soon as it can take the focus, unless the operator has moved the focus
/// meanwhile. `first` is never a control that discards, declines or cancels.
void setFirstFocus(QWidget& screen, QWidget& first);

} // namespace ui
