#pragma once

class QDialog;
class QWidget;

namespace ui {

/// Makes every dialog read as a sheet over the window it belongs to, with or
/// without a window manager to frame it: it is placed over the middle of
/// that window and never larger than it, drawn with an outline of its own,
/// and while it is open a scrim dims the window behind. Installed once, for
/// the life of the application; GUI thread only.
void installSheetFrames();

/// Makes `sheet` cover the whole of the window it stands over, following its size: a camera's
/// live picture with its shutter, which is alone on top and hides the screen behind.
void fillsItsWindow(QDialog& sheet);

/// The window `dialog` stands over: its parent's window; none for a dialog of its own.
QWidget* sheetOwner(const QDialog& dialog);

/// The scrim over `window` while a sheet stands over it; none otherwise.
QWidget* scrimOver(const QWidget& window);

} // namespace ui
